#!/usr/bin/env python3
"""Compiles the vertex and fragment shaders of the Flash renderer's techniques with glslangValidator
(OpenGL ES profile): usage: shader_check.py VALIDATOR TECHNIQUE.xml..."""
import os
import re
import subprocess
import sys
import tempfile


def main():
    validator, techniques = sys.argv[1], sys.argv[2:]
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        for technique in techniques:
            text = open(technique).read()
            for stage, suffix in (('vshader', 'vert'), ('fshader', 'frag')):
                found = re.search(r'<%s><!\[CDATA\[(.*?)\]\]></%s>' % (stage, stage), text, re.S)
                if not found:
                    print('%s: no %s' % (technique, stage))
                    failures += 1
                    continue
                path = os.path.join(scratch, '%s.%s' % (os.path.basename(technique), suffix))
                with open(path, 'w') as out:
                    out.write('#version 100\n' + found.group(1))
                result = subprocess.run([validator, path], capture_output=True, text=True)
                if result.returncode != 0:
                    print('%s (%s):\n%s' % (technique, stage, result.stdout + result.stderr))
                    failures += 1
    print('%d technique(s) checked, %d failure(s)' % (len(techniques), failures))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
