#!/usr/bin/env python3
"""An independent server-sent-event parser after the line-end table: reads hex-encoded streams,
one per line on stdin, and prints each stream's events as one JSON line."""
import json
import sys


def parse(data):
    events, fields, line, end = [], [], bytearray(), 0

    def finish_line():
        nonlocal line
        if line:
            text = line.decode("utf-8")
            line = bytearray()
            if text.startswith(":"):
                return
            if ":" in text:
                name, value = text.split(":", 1)
                value = value.lstrip(" ")
            else:
                name, value = text, ""
            if name:
                fields.append((name, value))

    def end_event():
        nonlocal end
        finish_line()
        end = 0
        if not fields:
            return
        event = {}
        for name, value in fields:
            if name == "event":
                event["event"] = value
            elif name == "data":
                event["data"] = event["data"] + "\n" + value if "data" in event else value
            elif name == "id":
                event["id"] = value
            elif name == "retry":
                digits = ""
                for ch in value.lstrip(" \t"):
                    if not ch.isdigit():
                        break
                    digits += ch
                if digits:
                    event["retry"] = min(int(digits), 0xFFFFFFFF)
        fields.clear()
        if "data" in event:
            events.append(event)

    for c in data:
        if end == 0:
            if c in (13, 10):
                end = c
            else:
                line.append(c)
        elif end == 13:
            if c == 13:
                end_event()
            elif c == 10:
                finish_line()
                end = 10
            else:
                finish_line()
                end = 0
                line.append(c)
        else:
            if c in (13, 10):
                end_event()
            else:
                finish_line()
                end = 0
                line.append(c)
    return events


for text in sys.stdin:
    print(json.dumps(parse(bytes.fromhex(text.strip()))), flush=True)
