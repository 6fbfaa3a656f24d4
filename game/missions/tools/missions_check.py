#!/usr/bin/env python3
"""The quest manager checked from outside.

usage: missions_check.py rewards TOOL | design TOOL | cars TOOL

rewards: writes a game configuration with the quest "q" and a table of runs, recomputes every run
score, star count and reward in 32-bit float (struct rounding after each operation, libm's powf
through ctypes, the truncations of the run rewards, saturated to 0 ... 2^32 - 1) and compares them
with the tool's counters, row for row.
design: writes level-design files, lists their members with jq in JsonCpp's order (sorted by name)
grouped ignoring case, and compares the listing with the lists the tool loaded.
cars: writes a configuration of cars with upgrade levels, power tables and metascore modifiers,
recomputes each car's statistics, power, metascores and a getaway's difficulty in 32-bit float for
every car, owned levels, extra levels and upgrade type, and compares them with the tool's.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from float32 import add, count, div, f32, libm, mul, sub  # noqa: E402


CONFIG = {
    'quests': [{'questId': 'q', 'tierLv': 1, 'objective1': 'Boss beat'}],
    'stuntsIncomes': {
        'averageSpeedMultiplier': {'coinsReward': 1.7}, 'averageSpeedExponent': {'coinsReward': 1.3},
        'averageSpeedOffset': {'coinsReward': 40.0}, 'minimumSpeedScore': {'coinsReward': 25.0},
        'gangBonus': {'coinsReward': 12.5}},
    'questReward': {'q': {
        'objectives': {'objAmount2': 700.0, 'objAmount3': 1400.0},
        'scoreModifier': {'softCurrency': 12.5, 'leaguePoint': 33.3, 'softCurrencyFailedMission': 4.4,
                          'leaguePointsFailedMission': 1.1},
        'fixedReward': {'softCurrency': 75.0, 'leaguePoints': 9.5},
        'star1': {'softCurrency': 10.5, 'hardCurrency': 1.0, 'leaguePoints': 3.3},
        'star2': {'softCurrency': 20.25, 'hardCurrency': 2.0, 'leaguePoints': 6.6},
        'star3': {'softCurrency': 40.75, 'hardCurrency': 3.0, 'leaguePoints': 9.9}}},
}

ROWS = [
    # a first completion, each star count, a replay with the same stars, failures, pick-ups, perks
    {'state': 3, 'metres': 900.0, 'elapsedMs': 30000, 'distanceCoins': 210, 'storedStars': 0},
    {'state': 3, 'metres': 2500.0, 'elapsedMs': 40000, 'distanceCoins': 320, 'storedStars': 1},
    {'state': 3, 'metres': 5200.0, 'elapsedMs': 50000, 'distanceCoins': 400, 'storedStars': 0},
    {'state': 3, 'metres': 5200.0, 'elapsedMs': 50000, 'distanceCoins': 400, 'storedStars': 3},
    {'state': 2, 'metres': 1234.5, 'elapsedMs': 33333, 'distanceCoins': 99, 'storedStars': 0},
    {'state': 1, 'metres': 10.0, 'elapsedMs': 0, 'distanceCoins': 7, 'storedStars': 0},
    {'state': 2, 'metres': 3000.0, 'elapsedMs': 61000, 'distanceCoins': 150, 'storedStars': 0, 'clan': True,
     'doubleBills': True, 'runCoins': [2.5, 7.75], 'runCash': 3.5, 'runEnergy': 1.25,
     'perks': {'3': 1.25, '10': 15.0, '13': 20.0}},
    {'state': 3, 'metres': 4000.0, 'elapsedMs': 45000, 'distanceCoins': 333, 'storedStars': 1, 'perks': {'3': 0.0}},
]


def expected(row):
    incomes = CONFIG['stuntsIncomes']
    reward = CONFIG['questReward']['q']
    perks = {int(k): v for k, v in row.get('perks', {}).items()}
    elapsed = f32(f32(row['elapsedMs']) / f32(1000.0))
    factor = f32(perks.get(3, 1.0))
    if factor == 0 or not math.isfinite(factor):
        factor = 1.0
    base = f32(row['distanceCoins'])
    metres = f32(count(f32(row['metres'])))
    average = mul(div(div(metres, factor), elapsed), 3.6) if elapsed > 0 else 0.0
    m = f32(incomes['averageSpeedMultiplier']['coinsReward'])
    e = f32(incomes['averageSpeedExponent']['coinsReward'])
    o = f32(incomes['averageSpeedOffset']['coinsReward'])
    minimum = f32(incomes['minimumSpeedScore']['coinsReward'])
    bonus = mul(m, libm.powf(max(0.0, f32(average - o)), e))
    total = add(base, max(bonus, minimum))
    if row.get('clan'):
        total = add(total, div(mul(total, incomes['gangBonus']['coinsReward']), 100.0))
    score_count = count(total)
    score = f32(score_count)
    coins = cash = energy = xp = 0
    stored = row['storedStars']
    if row['state'] == 3:
        stars = 1 + (score >= reward['objectives']['objAmount2']) + (score >= reward['objectives']['objAmount3'])
        for k in (1, 2, 3):
            if stars >= k and stored <= k - 1:
                star = reward['star%d' % k]
                coins = count(add(f32(coins), star['softCurrency']))
                cash = count(add(f32(cash), star['hardCurrency']))
                xp = count(add(f32(xp), star['leaguePoints']))
        stored = max(stored, stars)
        coins = count(add(div(mul(score, reward['scoreModifier']['softCurrency']), 100.0),
                          f32(count(add(f32(coins), reward['fixedReward']['softCurrency'])))))
        xp = count(add(div(mul(score, reward['scoreModifier']['leaguePoint']), 100.0),
                       f32(count(add(f32(xp), reward['fixedReward']['leaguePoints'])))))
    else:
        coins = count(div(mul(score, reward['scoreModifier']['softCurrencyFailedMission']), 100.0))
        xp = count(div(mul(score, reward['scoreModifier']['leaguePointsFailedMission']), 100.0))
    run_coins = 0.0
    for c in row.get('runCoins', []):
        run_coins = add(run_coins, mul(c, 2.0) if row.get('doubleBills') else f32(c))
    coins = count(add(run_coins, f32(coins)))
    cash = count(add(f32(row.get('runCash', 0.0)), f32(cash)))
    energy = count(add(f32(row.get('runEnergy', 0.0)), f32(energy)))
    coins = count(mul(add(div(f32(perks.get(10, 0.0)), 100.0), 1.0), f32(coins)))
    xp = count(mul(div(add(f32(perks.get(13, 0.0)), 100.0), 100.0), f32(xp)))
    return '%d %d %d %d %d %d' % (score_count, stored, coins, cash, energy, xp)


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit('%s failed: %s' % (command, result.stderr))
    return [line for line in result.stdout.splitlines() if not line.startswith('debug:')]


def check_rewards(tool, folder):
    config = os.path.join(folder, 'config.json')
    rows = os.path.join(folder, 'rows.json')
    with open(config, 'w') as out:
        json.dump(CONFIG, out)
    with open(rows, 'w') as out:
        json.dump(ROWS, out)
    got = run([tool, 'rewards', config, rows])
    want = [expected(row) for row in ROWS]
    failures = ['row %d: tool %s, python %s' % (i, g, w) for i, (g, w) in enumerate(zip(got, want)) if g != w]
    if len(got) != len(want):
        failures.append('%d rows printed, %d expected' % (len(got), len(want)))
    return failures


DESIGNS = [
    '{"Boss_Tier_2": [{"bkg": "tunnel", "intS": 1, "intE": 3, "type": "GP Event"}],'
    ' "boss_tier_2": [{"bkg": "HILLS", "intS": 4.5, "intE": 6, "type": "na"}],'
    ' "BOSS_TIER_2": [{"bkg": "moon", "intS": 7, "intE": 8}],'
    ' "Getaway_Tier_1": [{"bkg": "beach", "intS": 0, "intE": 2, "type": "Normal"}],'
    ' "data": [{"bkg": "cliff", "intS": 1, "intE": 1}],'
    ' "Data": [{"bkg": "beach", "lib": "lib_beach"}]}',
    '{"a": [], "B": [{"bkg": "forest"}], "b": [{"bkg": "nevada", "intS": 2}], "Test_Mode": [{"bkg": "3_to_4_night"}]}',
]

BACKGROUNDS = ['beach', 'tunnel', 'highway', 'hills', 'forest', 't_beach-tunnel', 't_tunnel-beach',
               't_highway-tunnel', 't_tunnel-highway', 't_forest-tunnel', 't_tunnel-forest', 't_hills-tunnel',
               't_tunnel-hills', 'nevada', 'financial', 'cliff', '3_to_4', '4_to_3', 'beach_night', 'financial_night',
               '3_to_4_night', '4_to_3_night', 'tunnel_7_lanes']
TYPES = ['normal', 'hollywood event', 'gp event', 'vs event', 'na']


def design_listing(path):
    """jq lists the members in sorted order; grouped by their lower-case names in that order."""
    query = 'to_entries | sort_by(.key) | map(select(.key != "Data")) | .[] | ' \
            '[.key, (.value | map([.bkg // "", .intS // 0, .intE // 0, .type // ""]))] | @json'
    lines = subprocess.run(['jq', '-r', query, path], capture_output=True, text=True, check=True).stdout.splitlines()
    groups = []
    by_name = {}
    for line in lines:
        key, slots = json.loads(line)
        if key.lower() in by_name:
            by_name[key.lower()][1].extend(slots)
        else:
            by_name[key.lower()] = [key, list(slots)]
            groups.append(by_name[key.lower()])
    # The manager keeps each group under its first member's name, and orders keys ignoring case.
    groups.sort(key=lambda g: g[0].lower())
    listing = []
    for key, slots in groups:
        text = key + ':'
        for bkg, ints, inte, kind in slots:
            index = BACKGROUNDS.index(bkg.lower()) if bkg.lower() in BACKGROUNDS else 0
            kind_index = TYPES.index(kind.lower()) if kind.lower() in TYPES else 0
            text += ' %s,%s,%s,%d' % (BACKGROUNDS[index], '%g' % f32(ints), '%g' % f32(inte), kind_index)
        listing.append(text)
    return listing


def check_design(tool, folder):
    failures = []
    for i, text in enumerate(DESIGNS):
        path = os.path.join(folder, 'design%d.json' % i)
        with open(path, 'w') as out:
            out.write(text)
        got = run([tool, 'design', path])
        want = design_listing(path)
        if got != want:
            failures.append('file %d: tool %s, jq %s' % (i, got, want))
    return failures


CAR_CONFIG = {
    'cars': {
        'alpha': {'carName': 'Alpha', 'topSpeedKmh': 187.3, 'accelerationMilliseconds': 3100.7,
                  'nitroTankGameUnit': 245.5, 'initialMetascore': 12.1,
                  'upgrades': [{'engine': {'topSpeed': 1.1}, 'tanker': {'nitroTank': 20.3},
                                'transmission': {'acceleration': -120.7}},
                               {'engine': {'topSpeed': 2.35}, 'tanker': {'nitroTank': 31.9},
                                'transmission': {'acceleration': -99.9}},
                               {'engine': {'topSpeed': 3.7}, 'transmission': {'acceleration': -250.25}},
                               {'engine': {'topSpeed': 0.3}, 'tanker': {'nitroTank': 44.4}}]},
        'beta': {'carName': 'Beta', 'topSpeedKmh': 199.9, 'accelerationMilliseconds': 2500,
                 'nitroTankGameUnit': 300, 'initialMetascore': 40},
        'gamma': {'carName': 'Gamma', 'topSpeedKmh': 150.05, 'accelerationMilliseconds': 4000.5,
                  'nitroTankGameUnit': 99.9, 'initialMetascore': -3.3,
                  'upgrades': [{'engine': {'topSpeed': 10.01, 'acceleration': 5}}, {'tanker': {}}]},
    },
    'globals': {
        'PowerForNitroStat': [{'nitro': 1, 'power': 5.5}, {'nitro': 2.5, 'power': 9.25}, {'nitro': 3, 'power': 12}],
        'PowerForAccelStat': [{'accel': 4000, 'power': 1.5}, {'accel': 3000, 'power': 2.75},
                              {'accel': 2600, 'power': 4}, {'accel': 2000, 'power': 6}],
        'difficulty_medium_offset': 60, 'difficulty_hard_offset': 35.5, 'difficulty_extreme_offset': 10,
    },
    'modifier': {'metascoreOffset': {'value': 98.6}, 'metascoreMultiplier': {'value': 0.37}},
    'quests': [{'questId': 'g', 'tierLv': 1, 'objective1': 'Getaway'}],
    'questReward': {'g': {'objectives': {'policePower': 150.2}}},
}

CAR_ROWS = [{'car': car, 'owned': levels is not None, 'levels': levels or [0, 0, 0], 'extra': extra, 'type': kind}
            for car in ('alpha', 'beta', 'gamma')
            for levels in (None, [0, 0, 0], [2, 1, 3], [5, 5, 5])
            for extra in (0, 1, 3)
            for kind in (0, 1, 2, 3)]

STAT_KEYS = [('topSpeedKmh', 'topSpeed'), ('accelerationMilliseconds', 'acceleration'),
             ('nitroTankGameUnit', 'nitroTank')]
PARTS = ['engine', 'tanker', 'transmission']


def car_stat(row, stat):
    car = CAR_CONFIG['cars'][row['car']]
    base_key, key = STAT_KEYS[stat]
    base = f32(car.get(base_key, 0))
    if not row['owned']:
        return float(int(base))
    upgrades = car.get('upgrades', [])
    total = 0.0
    for kind in range(3):
        levels = row['levels'][kind] + (row['extra'] if kind == row['type'] and row['extra'] > 0 else 0)
        for j in range(min(levels, len(upgrades)) - 1, -1, -1):
            total = add(total, f32(upgrades[j].get(PARTS[kind], {}).get(key, 0)))
    return float(int(add(base, total)))


def car_power(row):
    speed, acceleration, nitro = car_stat(row, 0), car_stat(row, 1), car_stat(row, 2)
    nitro_power = 0.0
    for entry in CAR_CONFIG['globals']['PowerForNitroStat']:
        if f32(entry['nitro']) > div(nitro, 100.0):
            break
        nitro_power = f32(entry['power'])
    accel_power = 0.0
    for entry in CAR_CONFIG['globals']['PowerForAccelStat']:
        if f32(entry['accel']) < acceleration:
            break
        accel_power = f32(entry['power'])
    return add(add(speed, nitro_power), accel_power)


def metascore(car, power):
    modifier = CAR_CONFIG['modifier']
    return add(f32(CAR_CONFIG['cars'][car]['initialMetascore']),
               mul(f32(modifier['metascoreMultiplier']['value']), sub(power, f32(modifier['metascoreOffset']['value']))))


def car_line(row):
    power = car_power(row)
    margin = sub(power, f32(CAR_CONFIG['questReward']['g']['objectives']['policePower']))
    difficulty = 1 + sum(1 for key in ('difficulty_medium_offset', 'difficulty_hard_offset', 'difficulty_extreme_offset')
                         if margin <= f32(CAR_CONFIG['globals'][key]))
    values = [car_stat(row, 0), car_stat(row, 1), car_stat(row, 2), power, metascore(row['car'], power),
              metascore(row['car'], f32(CAR_CONFIG['cars'][row['car']]['topSpeedKmh']))]
    return ' '.join('%.9g' % v for v in values) + ' %d' % difficulty


def check_cars(tool, folder):
    config = os.path.join(folder, 'cars.json')
    rows = os.path.join(folder, 'car_rows.json')
    with open(config, 'w') as out:
        json.dump(CAR_CONFIG, out)
    with open(rows, 'w') as out:
        json.dump(CAR_ROWS, out)
    got = run([tool, 'cars', config, rows])
    want = [car_line(row) for row in CAR_ROWS]
    failures = ['row %d %s: tool %s, python %s' % (i, CAR_ROWS[i], g, w)
                for i, (g, w) in enumerate(zip(got, want)) if g != w]
    if len(got) != len(want):
        failures.append('%d rows printed, %d expected' % (len(got), len(want)))
    return failures


def main():
    checks = {'rewards': check_rewards, 'design': check_design, 'cars': check_cars}
    if len(sys.argv) != 3 or sys.argv[1] not in checks:
        raise SystemExit(__doc__)
    with tempfile.TemporaryDirectory() as folder:
        failures = checks[sys.argv[1]](sys.argv[2], folder)
    for failure in failures:
        print('FAIL: ' + failure)
    if failures:
        sys.exit(1)
    print('ok')


if __name__ == '__main__':
    main()
