#!/usr/bin/env python3
"""The race HUD's class checked from outside.

usage: bindings_check.py hud TOOL | sort TOOL

hud: writes a game configuration with the quest "q" and a table of runs (statistics, car perks,
run time, clan, quest state, distance coins), recomputes every run figure of HUDManager and the 25
members of its result screen in 32-bit float (struct rounding after each operation, libm's powf
through ctypes, truncations saturated to 0 ... 2^32 - 1) and compares them with the tool's answers,
row for row.
sort: writes catalogues of 5, 16, 17 and 200 cars (brands in mixed letter case, repeated indexes and
tiers, some cars owned) and orders each with python's stable sorted by the same keys for every
order and ownership filter; the garage's list must be the same.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'missions', 'tools'))
from float32 import add, count, div, f32, libm, mul, sub  # noqa: E402


INCOMES = {'averageSpeedMultiplier': 1.7, 'averageSpeedExponent': 1.3, 'averageSpeedOffset': 40.0,
           'minimumSpeedScore': 25.0, 'distanceMultiplier': 0.37, 'gangBonus': 15.0}
REWARD = {'fixedReward': {'softCurrency': 120.5, 'leaguePoints': 7},
          'scoreModifier': {'softCurrencyFailedMission': 30, 'leaguePointsFailedMission': 15, 'softCurrency': 80,
                            'leaguePoint': 65},
          'objectives': {'objAmount1': 100000, 'time': 1000, 'distance': 100000, 'objAmount2': 400,
                         'objAmount3': 900.5}}
SPEED = {'speedThreshold': 80.0, 'multiplier': 1.25}
CONFIG = {
    'quests': [{'questId': 'q', 'tierLv': 1, 'objective1': 'Distance'}],
    'stuntsIncomes': {key: {'coinsReward': value} for key, value in INCOMES.items()},
    'questReward': {'q': REWARD},
    'modifier': {key: {'value': value} for key, value in SPEED.items()},
}

JUMPS = [13, 15, 16, 17, 19]
ROWS = [
    {'stats': {}, 'perks': {}, 'steps': 0, 'clan': False, 'state': 1, 'distanceCoins': 0},
    {'stats': {'0': 700.0}, 'perks': {}, 'steps': 250, 'clan': False, 'state': 3, 'distanceCoins': 0},
    {'stats': {'0': 4321.75, '5': 12.9, '13': 3, '15': 1, '16': 2, '17': 0, '19': 4, '23': 1.5, '24': 2.25,
               '25': 0.75, '26': 3, '27': 1.1, '28': 0.9, '29': 2.6, '30': 0.4, '31': 7.7, '35': 18.6, '42': 250.7,
               '43': 130.2, '44': 90.9, '45': 1200.3, '46': 640.6, '47': 333.3},
     'perks': {'3': 1.5, '9': 1.2, '10': 12.5, '13': 8.0}, 'steps': 3000, 'clan': True, 'state': 3,
     'distanceCoins': 500},
    {'stats': {'0': 90000.0, '45': 1e9, '46': 2.1e9, '47': 2e9}, 'perks': {'3': 0.0, '9': 3.0}, 'steps': 1234,
     'clan': False, 'state': 3, 'distanceCoins': 950},
    {'stats': {'0': 150.0, '45': -20.0}, 'perks': {'9': -1.0}, 'steps': 17, 'clan': True, 'state': 2,
     'distanceCoins': 100},
    {'stats': {'0': 800.0, '45': 10.0}, 'perks': {'3': 2.0}, 'steps': 400, 'clan': False, 'state': 3,
     'distanceCoins': 399},
]


def displayed(kmh):
    t, m = f32(SPEED['speedThreshold']), f32(SPEED['multiplier'])
    shown = add(t, mul(m, sub(kmh, t)))
    return kmh if shown < kmh or not math.isfinite(shown) else shown


def expected(row, score):
    stat = lambda i: f32(row['stats'].get(str(i), 0.0))
    perks = row['perks']
    p3 = f32(perks.get('3', 1.0))
    if p3 == 0 or not math.isfinite(p3):
        p3 = 1.0
    p9 = f32(perks.get('9', 1.0))
    elapsed = 0.0
    for _ in range(row['steps']):
        elapsed = add(elapsed, f32(20 / 1000.0))
    avg = mul(div(div(float(count(stat(0))), p3), elapsed), 3.6) if elapsed > 0 else 0.0
    m, e, o, s = (f32(INCOMES[k]) for k in ('averageSpeedMultiplier', 'averageSpeedExponent', 'averageSpeedOffset',
                                             'minimumSpeedScore'))
    final = mul(m, libm.powf(max(0.0, sub(avg, o)), e))
    final = s if final < s else final
    d = mul(f32(INCOMES['distanceMultiplier']), stat(0))
    t = count(add(stat(46), add(stat(47), add(d, stat(45)))))
    total = count(mul(p9, float(t)))
    destruction = 0
    for i in range(23, 31):
        destruction = count(add(float(destruction), stat(i)))
    destruction = count(add(float(destruction), stat(31)))
    two, three = f32(REWARD['objectives']['objAmount2']), f32(REWARD['objectives']['objAmount3'])
    stars = 0
    if row['state'] == 3:
        stars = 1 + (1 if f32(score) >= two else 0) + (1 if f32(score) >= three else 0)
    modifier = REWARD['scoreModifier']
    figures = {
        'GetTotalDistance': div(stat(0), p3),
        'GetMissionAverageSpeed': displayed(avg),
        'GetAverageSpeedFinalScore': final,
        'GetAerealSkill': count(stat(42)),
        'GetDestructionSkill': count(stat(43)),
        'GetDexteritySkill': count(stat(44)),
        'GetDraftingSkill': count(stat(5)),
        'GetTotalScore': total,
        'GetMissionJumpPoints': math.trunc(f32(float(sum(count(stat(i)) for i in JUMPS)))),
        'GetMissionDestructionPoints': destruction,
        'GetMissionAbilityPoints': count(stat(35)),
        'GetMissionTimeLeft': libm.ceilf(sub(f32(REWARD['objectives']['time']), elapsed)),
        'TotalScore': total,
        'TotalDistance': count(div(stat(0), p3)),
        'TotalDistanceMultiplier': mul(f32(INCOMES['distanceMultiplier']), p3),
        'AverageSpeed': displayed(avg),
        'AverageSpeedFinalScore': final,
        'TotalAerealScore': stat(45),
        'TotalAbilityScore': stat(47),
        'TotalDestructionScore': stat(46),
        'FixedRewardCoins': f32(REWARD['fixedReward']['softCurrency']),
        'FixedRewardLeaguePoints': f32(REWARD['fixedReward']['leaguePoints']),
        'FailedMissionCoinsScorePercentage': div(modifier['softCurrencyFailedMission'], 100.0),
        'FailedMissionLeaguePointsPercentage': div(modifier['leaguePointsFailedMission'], 100.0),
        'SuccessMissionCoinsScorePercentage': div(modifier['softCurrency'], 100.0),
        'SuccessMissionLeaguePointsScorePercentage': div(modifier['leaguePoint'], 100.0),
        'GangBonus': div(INCOMES['gangBonus'], 100.0) if row['clan'] else 0.0,
        'CarPerkLeaguePointsBonusPercentage': div(f32(perks.get('13', 0.0)), 100.0),
        'CarPerkCoinsBonusPercentage': div(f32(perks.get('10', 0.0)), 100.0),
        'DailyBonusMutiplier': 1.0,
        'ScoreFor2Stars': two,
        'ScoreFor3Stars': three,
        'Stars': stars,
        'PreviousStars': 0,
        'PickedCoins': 0,
        'PickedPremiumCoins': 0,
        'PickedEnergy': 0,
    }
    return figures


def hud(tool):
    with tempfile.TemporaryDirectory() as folder:
        config_path = os.path.join(folder, 'config.json')
        rows_path = os.path.join(folder, 'rows.json')
        with open(config_path, 'w') as out:
            json.dump(CONFIG, out)
        with open(rows_path, 'w') as out:
            json.dump(ROWS, out)
        answer = subprocess.run([tool, 'hud', config_path, rows_path], capture_output=True, text=True, check=True)
    lines = answer.stdout.splitlines()
    if len(lines) != len(ROWS):
        print('expected %d lines, got %d:\n%s%s' % (len(ROWS), len(lines), answer.stdout, answer.stderr))
        return 1
    failures = 0
    for index, (row, line) in enumerate(zip(ROWS, lines)):
        pairs = dict(token.split('=', 1) for token in line.split())
        # The run score is the quest manager's (checked by the missions' own check); the stars
        # follow from it.
        figures = expected(row, int(pairs.pop('score')))
        for name, value in figures.items():
            got = pairs.get(name, 'missing')
            if got == 'missing' or got == 'undefined' or float(got) != float(value):
                print('row %d: %s is %s, expected %r' % (index, name, got, value))
                failures += 1
    print('%d rows, %d members each: %d differences' % (len(ROWS), len(expected(ROWS[0], 0)), failures))
    return 1 if failures else 0


BRANDS = ['alpha', 'Beta', 'ALPHA', 'gamma', 'beta', 'Delta_x', 'delta']


def catalogue(size):
    cars = {}
    for i in range(size):
        car_id = 'car%03d' % ((i * 37) % 1000)
        cars[car_id] = {'carName': car_id, 'brand': BRANDS[(i * 5) % len(BRANDS)], 'tier': 'Tier %d' % (1 + i % 3),
                        'index': (i * 7) % max(1, size // 3), 'topSpeedKmh': 100 + i}
    return cars


def ordered(cars, owned, order, ownership):
    tier = lambda car: int(car['tier'].split()[1])
    kept = [cars[key] for key in sorted(cars)]
    if ownership == 1:
        kept = [car for car in kept if car['carName'] in owned]
    elif ownership == 2:
        kept = [car for car in kept if car['carName'] not in owned]
    # Owned first; deliveries are not timed, so equal kinds go by tier.
    by_ownership = lambda car: (car['carName'] not in owned, tier(car))
    if order in (0, 3):
        kept = sorted(kept, key=lambda car: car['index'])
    elif order == 1:
        kept = sorted(sorted(kept, key=by_ownership), key=lambda car: car['brand'].lower())
    elif order == 2:
        kept = sorted(sorted(kept, key=lambda car: car['index']), key=by_ownership)
    return ','.join(car['carName'] for car in kept)


def sort(tool):
    failures = 0
    cases = 0
    for size in (5, 16, 17, 200):
        cars = catalogue(size)
        owned = sorted(cars)[::3]
        rows = [{'owned': owned, 'order': order, 'ownership': ownership}
                for order in (0, 1, 2, 3, 9) for ownership in (0, 1, 2)]
        with tempfile.TemporaryDirectory() as folder:
            config_path = os.path.join(folder, 'config.json')
            rows_path = os.path.join(folder, 'rows.json')
            with open(config_path, 'w') as out:
                json.dump({'cars': cars}, out)
            with open(rows_path, 'w') as out:
                json.dump(rows, out)
            answer = subprocess.run([tool, 'sort', config_path, rows_path], capture_output=True, text=True,
                                    check=True)
        lines = answer.stdout.split('\n')[:len(rows)]
        for row, line in zip(rows, lines):
            cases += 1
            want = ordered(cars, set(owned), row['order'], row['ownership'])
            if line != want:
                print('%d cars, order %d, ownership %d:\n  garage %s\n  python %s' %
                      (size, row['order'], row['ownership'], line, want))
                failures += 1
    print('%d lists: %d differences' % (cases, failures))
    return 1 if failures else 0


def main():
    if len(sys.argv) == 3 and sys.argv[1] == 'hud':
        return hud(sys.argv[2])
    if len(sys.argv) == 3 and sys.argv[1] == 'sort':
        return sort(sys.argv[2])
    print(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main())
