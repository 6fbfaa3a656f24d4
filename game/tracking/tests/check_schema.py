#!/usr/bin/env python3
"""Checks the embedded event schema the tracking test writes out, independently of the C++ side."""
import json
import sys

EXPECTED_ORDER = [
    51848, 51918, 51916, 51817, 51915, 51810, 106282, 51820, 51828, 51908, 51827, 51811, 51812, 51887,
    159921, 51902, 51806, 51937, 51904, 51814, 51917, 165321, 51903, 123180, 51913, 51835, 35076, 51911,
    51816, 51906, 51928, 51833, 51909, 51854, 51852, 51853, 51855, 51935, 119453, 119456, 119455, 51922,
    51885, 51936, 51856, 51933, 51905, 165409, 165062, 51930, 51934,
]
# The parameters whose type differs between events, and where each type appears.
EXCEPTIONS = {
    "price_paid": {("metric", "float"): {"51806"}, ("metric", "int"): {"51908"}},
    "time_spent": {("metricBatchable", "int"): {"51903"}, ("metric", "int"): {"51918", "51828", "51906", "51856", "165062"}},
    "reason": {("stringDimension", None): {"51885"}, ("metric", "int"): {"51810"}},
}


def fail(message):
    print("schema check failed:", message)
    sys.exit(1)


def main():
    text = open(sys.argv[1], encoding="utf-8").read()
    if json.dumps(json.loads(text), separators=(",", ":"), ensure_ascii=False) != text:
        fail("the document is not compact")
    pairs = json.loads(text, object_pairs_hook=lambda items: items)
    document = dict(pairs)
    events = document["events"]
    ids = [int(name) for name, _ in events]
    if ids != EXPECTED_ORDER:
        fail("events or their order differ: %s" % ids)
    by_p = {}
    types_of = {}
    for name, event_pairs in events:
        keys = [key for key, _ in event_pairs]
        event = dict(event_pairs)
        allowed = [["name", "params"], ["name", "prio", "params"], ["name", "batch_size", "params"]]
        if keys not in allowed:
            fail("event %s has members %s" % (name, keys))
        if "batch_size" in event and event["batch_size"] != 1000:
            fail("event %s batch size %s" % (name, event["batch_size"]))
        for parameter_pairs in event["params"]:
            parameter = dict(parameter_pairs)
            n, p, k = parameter["n"], parameter["p"], parameter["k"]
            if int(k, 36) != n or k != k.lower() or (len(k) > 1 and k[0] == "0"):
                fail("%s: k %s does not spell n %d" % (p, k, n))
            if by_p.setdefault(p, (n, k)) != (n, k):
                fail("%s has two numbers" % p)
            kind = (parameter["type"], parameter.get("metric_type"))
            types_of.setdefault(p, {}).setdefault(kind, set()).add(name)
            if ("batching" in parameter) != (parameter["type"] == "metricBatchable"):
                fail("%s in %s: batching and type disagree" % (p, name))
    changing = {p: kinds for p, kinds in types_of.items() if len(kinds) > 1}
    if changing != EXCEPTIONS:
        fail("type exceptions differ: %s" % changing)
    if dict(events)["51933"] != [("name", "[ZKOT] Reinstall Event"), ("params", [])]:
        fail("the reinstall event is not empty")
    print("schema ok: %d events, %d parameters" % (len(ids), len(by_p)))


main()
