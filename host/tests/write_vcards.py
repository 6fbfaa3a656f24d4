#!/usr/bin/env python3
"""Writes a vCard file from a JSON list of cards, independently of the reader under test.

Each card: {"first", "last", "emails": [...], "phones": [...], "fold": bool, "broken": bool,
"crlf": bool}.
A folded card has every line longer than 12 characters folded at 12 (a break and one blank);
a broken card lacks its END line.
"""
import json
import sys


def fold(line, width=12):
    parts = [line[i:i + width] for i in range(0, len(line), width)] or [""]
    return ("\n ").join(parts)


def main():
    out_path, cards = sys.argv[1], json.loads(sys.argv[2])
    text = []
    for card in cards:
        lines = ["BEGIN:VCARD", "VERSION:3.0"]
        if card.get("first") or card.get("last"):
            lines.append("N:%s;%s;;;" % (card.get("last", ""), card.get("first", "")))
            lines.append("FN:%s %s" % (card.get("first", ""), card.get("last", "")))
        for index, email in enumerate(card.get("emails", [])):
            lines.append("%sEMAIL;TYPE=INTERNET:%s" % ("item%d." % index if index % 2 else "", email))
        for index, phone in enumerate(card.get("phones", [])):
            lines.append("%sTEL;TYPE=%s:%s" % ("item%d." % (index + 10) if index % 2 else "",
                                               "CELL" if index % 2 else "HOME,VOICE", phone))
        if not card.get("broken"):
            lines.append("END:VCARD")
        if card.get("fold"):
            lines = [fold(line) for line in lines]
        newline = "\r\n" if card.get("crlf") else "\n"
        text.append(newline.join(lines).replace("\n ", newline + " ") + newline)
    with open(out_path, "w", encoding="utf-8") as out:
        out.write("".join(text))


if __name__ == "__main__":
    main()
