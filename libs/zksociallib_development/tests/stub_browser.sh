#!/bin/sh
# The opener command of the tests: hands the address to the stub browser and returns at once, as
# a desktop opener does.
python3 "$(dirname "$0")/stub_browser.py" "$1" </dev/null >/dev/null 2>&1 &
exit 0
