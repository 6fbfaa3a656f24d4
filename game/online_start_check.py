#!/usr/bin/env python3
"""The online start of the running game against the loopback services.

usage: online_start_check.py GAME SOURCE_DIR LEVEL_DATA SCRATCH [CHECKS...] -- GAME_OPTIONS...

Makes the test PKI in SCRATCH, starts the online client's loopback services (the configuration
endpoint, the locator and the authentication service on TLS) and the online layer's (the
data-center list on plain HTTP), and copies LEVEL_DATA into SCRATCH with a network configuration
that supports Game Center, signed in through a scripted GameKit. Then runs the game headless on
that copy with run_path_check.py (CHECKS and GAME_OPTIONS as there; "--resources" is added), its
documents and cache in SCRATCH so that no data center or token of an earlier run is kept, and
checks what the services received: the data-center list asked for once, an anonymous
authorization of the device account and the player's configuration asked for. The configuration
service serves one configuration without expiry, with a campaign, which the game keeps in its
enciphered cache; the cache is read back from outside with the record key the game is given.
"""
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_path_check  # noqa: E402

DATA_CENTER = 'loopback-dc'
SNS_CONFIG = {'snsConfig': {'iPhone': {'GameCenter': {}}}}
# The player's token waits in the second of two matches: the sign-in's scan reads it from there.
GAME_CENTER_SCRIPT = {'player': {'id': 'G:1001', 'alias': 'Ann'}, 'signedIn': True, 'systemVersion': '7.0',
                      'matches': [{'id': 'm1', 'data': 'another game'},
                                  {'id': 'm2', 'data': 'VexmoorMatchSocial = G:1001_7'}]}
# The player's configuration: no expiry, so one download ends the chain; a gift campaign at a
# pointcut the race does not reach, so the campaign manager reads it and nothing fires.
CONFIG_ETAG = '"loopback-config-1"'
CONFIG_DOCUMENT = {'expiry': None, 'tags': ['loopback'], 'offline_store': {'items': []},
                   'pointcut_actions': [{'id': 'loopback_gift', 'type': 'give_object', 'item': 'cash', 'quantity': 250,
                                         'frequency': 1, 'pointcuts': [{'name': 'finish_mission'}]}]}


class Service:
    """A loopback service script: its ports, and one-line commands on its stdin."""

    def __init__(self, script, pki):
        self.process = subprocess.Popen(['python3', script, pki], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        text=True)
        self.ports = json.loads(self.process.stdout.readline())

    def command(self, line):
        self.process.stdin.write(line + '\n')
        self.process.stdin.flush()
        return self.process.stdout.readline().strip()

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def write_json(path, value):
    with open(path, 'w') as target:
        json.dump(value, target)


def option_value(options, name):
    """The value of "--setting NAME=VALUE" among the game's options, or None."""
    for flag, value in zip(options, options[1:]):
        if flag == '--setting' and value.startswith(name + '='):
            return value[len(name) + 1:]
    return None


def cache_failures(source, documents, key):
    """Reads the configuration cache back from outside: every record deciphers with the key."""
    folders = [root for root, _, names in os.walk(documents) if 'filesConfig.dat' in names]
    if len(folders) != 1:
        return ['%d configuration caches under %s, not one' % (len(folders), documents)]
    checker = os.path.join(source, 'libs/ostrum/source/tests/check_config_cache.py')
    run = subprocess.run(['python3', checker, folders[0]], env=dict(os.environ, CONFIG_RECORD_KEY=key),
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if run.returncode != 0:
        return ['the configuration cache does not read back: ' + run.stdout.strip()]
    print('configuration cache: ' + run.stdout.strip())
    return []


def main(argv):
    if len(argv) < 6 or '--' not in argv:
        print(__doc__, file=sys.stderr)
        return 2
    game, source, level_data, scratch = argv[1:5]
    checks = argv[5:]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    pki = os.path.join(scratch, 'pki')
    subprocess.run(['bash', os.path.join(source, 'libs/zkwebtools/tests/make_pki.sh'), pki], check=True)
    resources = os.path.join(scratch, 'level_data')
    shutil.copytree(level_data, resources)
    for folder in (resources, os.path.join(resources, 'data')):
        write_json(os.path.join(folder, 'snsconfig.json'), SNS_CONFIG)
    game_center = os.path.join(scratch, 'game_center.json')
    write_json(game_center, GAME_CENTER_SCRIPT)

    client = Service(os.path.join(source, 'libs/ostrum/source/tests/online_service.py'), pki)
    layer = Service(os.path.join(source, 'game/online/tests/online_layer_service.py'), pki)
    try:
        tls = '127.0.0.1:%d' % client.ports['tls']
        client.command('config ' + json.dumps({'tessary': 'https://' + tls}))
        for name in ('auth', 'storage', 'message'):
            client.command('locate %s %s' % (name, tls))
        client.command('locate config %s/brisel' % tls)
        client.command('configs ' + json.dumps([{'etag': CONFIG_ETAG, 'document': CONFIG_DOCUMENT}]))
        centers = json.dumps([{'name': DATA_CENTER, 'preferred': True}])
        layer.command('dc ' + json.dumps([{'status': 200, 'body': centers}]))
        os.environ.update({
            'KOVO_ONLINE_LOCATOR': '127.0.0.1:%d' % layer.ports['plain'],
            'KOVO_ONLINE_CONFIG_HOST': '127.0.0.1',
            'KOVO_ONLINE_CONFIG_PORT': str(client.ports['tls']),
            'KOVO_ONLINE_CA_BUNDLE': os.path.join(pki, 'ca.pem'),
            'KOVO_GAMECENTER_SCRIPT': game_center,
            'KOVO_NETWORK_REACHABLE': '1',
            'XDG_DATA_HOME': os.path.join(scratch, 'xdg_data'),
            'XDG_CACHE_HOME': os.path.join(scratch, 'xdg_cache'),
        })
        result = run_path_check.main([argv[0], game] + checks + ['--resources', resources])
        failures = []
        asked = [r for r in json.loads(layer.command('log')) if r['path'].endswith('/datacenters')]
        if len(asked) != 1:
            failures.append('the data-center list was asked for %d times, not once' % len(asked))
        authorizations = [r for r in json.loads(client.command('authlog')) if r['path'] == '/authorize']
        anonymous = [r for r in authorizations if 'username=anonymous%3A' in r['body']]
        if not anonymous:
            failures.append('no anonymous authorization reached the service, only: %s'
                            % ' | '.join(r['body'] for r in authorizations))
        configs = [r for r in json.loads(client.command('svclog')) if r['path'] == '/brisel/configs/users/me']
        if not configs:
            failures.append("the player's configuration was never asked for")
        key = option_value(argv, 'config_record_key')
        if key is None:
            failures.append('the game is given no config_record_key setting')
        else:
            failures += cache_failures(source, os.path.join(scratch, 'xdg_data'), key)
        if result != 0 or failures:
            print('the client services saw %s requests, the last: %s' % (client.command('count'), client.command('last')))
            print('their locate requests: %s' % client.command('locatelog'))
    finally:
        client.stop()
        layer.stop()
    for failure in failures:
        print('FAIL: ' + failure)
    if result != 0 or failures:
        return 1
    shutil.rmtree(scratch, ignore_errors=True)
    print('online start checked against the loopback services')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
