#!/usr/bin/env python3
"""The online start of the running game against the loopback services.

usage: online_start_check.py GAME SOURCE_DIR LEVEL_DATA SCRATCH EXPECTED_EXIT [--first-start FRAMES]
                             [--purchase-server SERVER CONTENT_ID] [CHECKS...] -- GAME_OPTIONS...

Makes the test PKI in SCRATCH, starts the online client's loopback services (the configuration
endpoint, the locator and the authentication service on TLS) and the online layer's (the
data-center list on plain HTTP), and copies LEVEL_DATA into SCRATCH with a network configuration
that supports Game Center, signed in through a scripted GameKit. Then runs the game headless on
that copy with game_run_check.py at the device's pace, since the services answer in real time
(EXPECTED_EXIT, CHECKS and GAME_OPTIONS as there; "--resources"
is added), its documents and cache in SCRATCH so that no data center or token of an earlier run is
kept, and checks what the services received: the data-center list asked for once, an anonymous
authorization of the device account and the player's configuration asked for. The social
service holds one trophy of the player's, won on an earlier install; a check naming
"achievements:" also has the player's trophies asked for once by the checked start (of game
"mygame", as an authorized account). The configuration
service serves one configuration without expiry, with a campaign, which the game keeps in its
enciphered cache; the cache is read back from outside with the record key the game is given.
The configuration also names a picture of the download tests' service ("main_menu_avatar"), which
the main menu's fixture movie loads as an avatar; "@PICTURES@" in a check stands for that service's
address, and a check naming it also has the picture asked for once and the avatar cache holding
its bytes. With --first-start the game first runs FRAMES frames on the same folders unchecked (a
first start runs the tutorial race; the checked start after it shows the main menu). With
--purchase-server the checked start has the loopback purchase server SERVER (a program that prints
its address and its answers' public key, serves until its input closes and then prints the bodies
it was sent) check its
receipts: exactly one receipt, of the product CONTENT_ID, must reach it.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import urllib.parse

# The scripts it imports stay out of the source tree's caches.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import game_run_check  # noqa: E402

PICTURE = 'avatar'

DATA_CENTER = 'loopback-dc'
SNS_CONFIG = {'snsConfig': {'iPhone': {'GameCenter': {}}}}
# The player's token waits in the second of two matches: the sign-in's scan reads it from there.
GAME_CENTER_SCRIPT = {'player': {'id': 'G:1001', 'alias': 'Ann'}, 'signedIn': True, 'systemVersion': '7.0',
                      'matches': [{'id': 'm1', 'data': 'another game'},
                                  {'id': 'm2', 'data': 'VexmoorMatchSocial = G:1001_7'}]}
CONFIG_ETAG = '"loopback-config-1"'
# A trophy the player won on an earlier install (the first achievement); the social service holds it.
HELD_TROPHY = '30346'


def config_document(avatar_url):
    """The player's configuration: no expiry, so one download ends the chain; a gift campaign at a
    pointcut these runs do not reach, so the campaign manager reads it and nothing fires."""
    return {'expiry': None, 'tags': ['loopback'], 'offline_store': {'items': []},
            'game': {'_gameConfig': {'main_menu_avatar': avatar_url}},
            'pointcut_actions': [{'id': 'loopback_gift', 'type': 'give_object', 'item': 'cash', 'quantity': 250,
                                  'frequency': 1, 'pointcuts': [{'name': 'finish_mission'}]}]}


class Service:
    """A loopback service script: its ports, and one-line commands on its stdin."""

    def __init__(self, script, *arguments):
        self.process = subprocess.Popen(['python3', script] + list(arguments), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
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


def picture_failures(pictures, cache, url, picture):
    """The picture asked for once and answered, and the avatar cache holding its bytes by the URL's key."""
    failures = []
    asked = [entry for entry in json.loads(pictures.command('log')) if entry[1] == '/pic/' + PICTURE]
    if [event for _, _, event in asked] != ['start', 'answered']:
        failures.append('the picture service saw %s for the avatar, not one answered request' % asked)
    key = hashlib.md5(url.encode()).hexdigest().upper()
    found = [os.path.join(root, key) for root, _, names in os.walk(cache) if key in names]
    if len(found) != 1:
        return failures + ['%d avatar cache files named %s under %s, not one' % (len(found), key, cache)]
    with open(found[0], 'rb') as stored:
        if stored.read() != picture:
            failures.append('the avatar cache file %s does not hold the picture served' % found[0])
    with open(found[0] + '.metadata') as metadata:
        if not isinstance(json.load(metadata).get('Etag'), str):
            failures.append('the avatar cache metadata has no text "Etag"')
    return failures


def trophy_failures(services, authorizations):
    """The player's trophies asked for once, of game "mygame", as the account the device authorized."""
    asked = [r for r in services if r['method'] == 'GET' and r['path'].startswith('/maravel/accounts/')
             and r['path'].endswith('/trophies')]
    if len(asked) != 1:
        return ['the trophies were asked for %d times, not once' % len(asked)]
    credential = urllib.parse.unquote(asked[0]['path'][len('/maravel/accounts/'):-len('/trophies')])
    query = urllib.parse.parse_qs(asked[0]['query'])
    users = {urllib.parse.parse_qs(r['body']).get('username', [''])[0] for r in authorizations}
    failures = []
    if query.get('game') != ['mygame']:
        failures.append('the trophies were asked for with %s, not game "mygame"' % asked[0]['query'])
    if credential not in users:
        failures.append('the trophies of %s were asked for, not of an authorized account (%s)'
                        % (credential, ', '.join(sorted(users))))
    return failures


def first_start_run(game, options, frames):
    """The game once on the same folders, FRAMES frames, unchecked but for its exit status."""
    options = list(options)
    if '--frames' in options:
        options[options.index('--frames') + 1] = frames
    run = subprocess.run([game] + game_run_check.FREE_EDITOR_PORT + options, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, timeout=600, env=dict(os.environ, KOVO_LOG_LEVEL=os.environ.get('KOVO_LOG_LEVEL', 'debug')))
    if run.returncode != 0:
        print(run.stdout.decode('utf-8', 'replace')[-20000:])
        return ['the first start exited %d' % run.returncode]
    return []


def main(argv):
    if len(argv) < 6 or '--' not in argv:
        print(__doc__, file=sys.stderr)
        return 2
    game, source, level_data, scratch = argv[1:5]
    checks = argv[5:]
    first_start = None
    if checks[1:2] == ['--first-start']:
        first_start = checks[2]
        checks = checks[:1] + checks[3:]
    purchase_server = None
    if checks[1:2] == ['--purchase-server']:
        purchase_server = checks[2:4]
        checks = checks[:1] + checks[4:]
    options = argv[argv.index('--') + 1:]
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

    sys.path.insert(0, os.path.join(source, 'libs/zksociallib_development/tests'))
    import runner_service  # the PNG writer of the social library's tests
    picture = runner_service.png(16, 16, 5)
    picture_file = os.path.join(scratch, PICTURE + '.png')
    with open(picture_file, 'wb') as target:
        target.write(picture)
    sentinel = os.path.join(scratch, 'sentinel')
    with open(sentinel, 'w') as target:
        target.write('not for the game')

    client = Service(os.path.join(source, 'libs/ostrum/source/tests/online_service.py'), pki)
    layer = Service(os.path.join(source, 'game/online/tests/online_layer_service.py'), pki)
    pictures = Service(os.path.join(source, 'social_framework/tests/download_test_service.py'), pki, sentinel, '1')
    failures = []
    try:
        pictures.command('picture %s %s' % (PICTURE, picture_file))
        pictures_address = '127.0.0.1:%d' % pictures.ports['server']
        avatar_url = 'https://%s/pic/%s' % (pictures_address, PICTURE)
        checks = [check.replace('@PICTURES@', pictures_address) for check in checks]
        tls = '127.0.0.1:%d' % client.ports['tls']
        client.command('config ' + json.dumps({'tessary': 'https://' + tls}))
        for name in ('auth', 'storage', 'message'):
            client.command('locate %s %s' % (name, tls))
        client.command('locate config %s/brisel' % tls)
        client.command('locate social %s/maravel' % tls)
        client.command('trophy %s' % HELD_TROPHY)
        client.command('configs ' + json.dumps([{'etag': CONFIG_ETAG, 'document': config_document(avatar_url)}]))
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
            # The first start and the checked one share these documents, read back below.
            'KOVO_DOCUMENTS_DIR': os.path.join(scratch, 'xdg_data', 'documents'),
        })
        first_requests = 0
        if first_start is not None:
            failures += first_start_run(game, options + ['--resources', resources], first_start)
            first_requests = len(json.loads(client.command('svclog')))
        purchases = None
        if purchase_server is not None and not failures:
            purchases = subprocess.Popen([purchase_server[0]], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            os.environ['KOVO_PURCHASE_SERVER'] = purchases.stdout.readline().strip()
            # The server signs its answers with its own test key; the game checks them with it.
            os.environ['KOVO_PURCHASE_ANSWER_KEY'] = purchases.stdout.readline().strip()
        result = game_run_check.main([argv[0], game] + checks[:1] + ['--paced'] + checks[1:] + ['--resources', resources]) if not failures else 1
        if purchases is not None:
            receipts, _ = purchases.communicate(timeout=30)
            checked = [body for body in receipts.splitlines() if body]
            ours = [body for body in checked if 'content_id=' + urllib.parse.quote(purchase_server[1]) in body]
            if len(checked) != 1 or len(ours) != 1:
                failures.append('the purchase server checked %d receipts, %d of %s, not one: %s'
                                % (len(checked), len(ours), purchase_server[1], ' | '.join(checked)))
        asked = [r for r in json.loads(layer.command('log')) if r['path'].endswith('/datacenters')]
        if len(asked) != 1:
            failures.append('the data-center list was asked for %d times, not once' % len(asked))
        authorizations = [r for r in json.loads(client.command('authlog')) if r['path'] == '/authorize']
        anonymous = [r for r in authorizations if 'username=anonymous%3A' in r['body']]
        if not anonymous:
            failures.append('no anonymous authorization reached the service, only: %s'
                            % ' | '.join(r['body'] for r in authorizations))
        services = json.loads(client.command('svclog'))
        configs = [r for r in services if r['path'] == '/brisel/configs/users/me']
        if not configs:
            failures.append("the player's configuration was never asked for")
        if any(check.startswith('achievements:') for check in checks):
            # The checked start's own requests: the first start may have asked for the trophies too.
            failures += trophy_failures(services[first_requests:], authorizations)
        key = option_value(options, 'config_record_key')
        if key is None:
            failures.append('the game is given no config_record_key setting')
        else:
            failures += cache_failures(source, os.path.join(scratch, 'xdg_data'), key)
        if any(pictures_address in check for check in checks):
            failures += picture_failures(pictures, os.path.join(scratch, 'xdg_cache'), avatar_url, picture)
        if result != 0 or failures:
            print('the client services saw %s requests, the last: %s' % (client.command('count'), client.command('last')))
            print('their locate requests: %s' % client.command('locatelog'))
    finally:
        client.stop()
        layer.stop()
        pictures.stop()
    for failure in failures:
        print('FAIL: ' + failure)
    if result != 0 or failures:
        return 1
    shutil.rmtree(scratch, ignore_errors=True)
    print('online start checked against the loopback services')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
