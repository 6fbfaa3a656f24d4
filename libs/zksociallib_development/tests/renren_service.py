#!/usr/bin/env python3
"""A loopback Renren REST service for the Renren client's tests (network_service.py serves it).

POST /restserver.do takes a form, checks "sig" (MD5 of the fields but "sig", sorted by name,
"name=value" joined, then the secret key given as the second argument) and answers the method
named by "method". GET /oauth/authorize sends the browser on to its redirect_uri with the token
"rr-browser-token" and the state in the fragment (another state for the client "forge").
"""
import hashlib
import sys
import urllib.parse

import network_service

SECRET = sys.argv[2] if len(sys.argv) > 2 else ""

ANSWERS = {
    "users.getInfo": [{"uid": 123456789012345678, "name": "Wang", "tinyurl": "", "headurl": ""}],
    "friends.getFriends": {"friend_list": [{"user_id": 9007199254740993, "user_name": "Li", "head_url": ""},
                                           {"user_id": "007", "user_name": "Bo"}]},
    "app.getFriendsInApp": {"friends_in_apps_list": [{"user_id": 7}, {"id": 8}]},
    "profile.getInfo": {"user_id": "0042", "user_name": "Zhao", "head_url": ""},
    "like.addUser": {"result": 1},
    "share.publishLink": {"result": 1},
}


class Handler(network_service.JsonHandler):
    def route(self, path, form):
        if path == "/oauth/authorize" and self.command == "GET":
            state = "forged" if form.get("client_id") == "forge" else form.get("state", "")
            answer = {"access_token": "rr-browser-token", "expires_in": "3600", "state": state}
            return self.redirect(form.get("redirect_uri", "") + "#" + urllib.parse.urlencode(answer))
        if path != "/restserver.do" or self.command != "POST":
            return self.answer(404, {})
        signed = "".join(k + "=" + form[k] for k in sorted(form) if k != "sig") + SECRET
        if hashlib.md5(signed.encode()).hexdigest() != form.get("sig"):
            return self.answer(200, {"error_code": 104, "error_msg": "Incorrect signature"})
        method = form.get("method", "")
        if method == "fail.http":
            return self.answer(500, {})
        if method == "fail.service":
            return self.answer(200, {"error_code": 2000, "error_msg": "user not found"})
        if method not in ANSWERS:
            return self.answer(200, {"error_code": 3, "error_msg": "Unknown method"})
        self.answer(200, ANSWERS[method])


if __name__ == "__main__":
    network_service.serve(Handler)
