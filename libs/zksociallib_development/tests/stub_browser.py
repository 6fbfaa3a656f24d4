#!/usr/bin/env python3
"""A stand-in for the system browser in tests: follows the redirects of one address (TLS checked
with the CA named by KOVO_TEST_CA) and, as a browser does, never sends a fragment: a page answered
from a loopback address without a query is asked again with the fragment as its query. At most a
few hops, each with a time limit."""
import http.client
import os
import ssl
import sys
import urllib.parse

MAX_HOPS = 6
TIMEOUT_S = 10


def fetch(url):
    parts = urllib.parse.urlsplit(url)
    if parts.scheme == "https":
        context = ssl.create_default_context(cafile=os.environ.get("KOVO_TEST_CA"))
        connection = http.client.HTTPSConnection(parts.hostname, parts.port, timeout=TIMEOUT_S, context=context)
    else:
        connection = http.client.HTTPConnection(parts.hostname, parts.port, timeout=TIMEOUT_S)
    target = parts.path or "/"
    if parts.query:
        target += "?" + parts.query
    connection.request("GET", target)
    response = connection.getresponse()
    response.read()
    return response.status, response.getheader("Location")


def main():
    url = sys.argv[1]
    for _ in range(MAX_HOPS):
        parts = urllib.parse.urlsplit(url)
        status, location = fetch(url)
        if parts.hostname == "127.0.0.1" and parts.scheme == "http" and not parts.query:
            # The listener's page moves the fragment into the query.
            fragment = parts.fragment or "kovo_no_fragment=1"
            fetch(urllib.parse.urlunsplit((parts.scheme, parts.netloc, parts.path, fragment, "")))
            return
        if status not in (301, 302, 303, 307) or not location:
            return
        url = urllib.parse.urljoin(url, location)


if __name__ == "__main__":
    main()
