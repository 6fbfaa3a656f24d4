#!/usr/bin/env python3
"""Reads an event stream (text/event-stream, the W3C Server-Sent Events rules) from stdin and prints
the data of each event as one JSON list: lines end at CRLF, LF or CR; a blank line ends an event;
lines that begin with ":" are comments; "field:value" loses one space after the colon, a line
without a colon is a field with an empty value; "data" lines are joined by LF; an event without
any "data" line is dropped, and so is one the stream ends before its blank line."""
import json
import re
import sys


def events(text):
    out, data, has_data = [], [], False
    for line in re.split(r"\r\n|\n|\r", text)[:-1]:
        if line == "":
            if has_data:
                out.append("\n".join(data))
            data, has_data = [], False
            continue
        if line.startswith(":"):
            continue
        name, colon, value = line.partition(":")
        if colon and value.startswith(" "):
            value = value[1:]
        if name == "data":
            data.append(value)
            has_data = True
    return out


if __name__ == "__main__":
    print(json.dumps(events(sys.stdin.buffer.read().decode("utf-8"))))
