#!/usr/bin/env python3
"""A loopback Sina Weibo service for the Sina Weibo client's tests (network_service.py serves it).

The access token it grants is the second argument. POST /oauth2/access_token trades the code "good"
(or "expired", with a lifetime already past, or "forever", with the
largest 64-bit lifetime) for the token; calls under /2/ need the token.
users/show.json answers the uid "401" with 401 and "400" with 400, each with the service's error
object. POST statuses/upload.json is multipart: it needs "status" and the file "pic". GET
/oauth2/authorize sends the browser on to its redirect_uri with the code "good" and the state, or
with error=access_denied for the client "deny", or with another state for the client "forge".
"""
import sys
import urllib.parse

import network_service

TOKEN = sys.argv[2] if len(sys.argv) > 2 else ""


def user(uid):
    return {"idstr": uid, "name": "User" + uid, "gender": "m", "profile_image_url": "", "avatar_large": ""}


class Handler(network_service.JsonHandler):
    def route(self, path, params):
        if path == "/oauth2/authorize" and self.command == "GET":
            client, state = params.get("client_id", ""), params.get("state", "")
            if client == "deny":
                answer = {"error": "access_denied", "state": state}
            else:
                answer = {"code": "good", "state": "forged" if client == "forge" else state}
            return self.redirect(params.get("redirect_uri", "") + "?" + urllib.parse.urlencode(answer))
        if path == "/oauth2/access_token" and self.command == "POST":
            if params.get("code") == "good":
                return self.answer(200, {"access_token": TOKEN, "expires_in": 3600, "uid": "1001"})
            if params.get("code") == "forever":
                return self.answer(200, {"access_token": TOKEN, "expires_in": 9223372036854775807, "uid": "1001"})
            if params.get("code") == "expired":
                return self.answer(200, {"access_token": TOKEN, "expires_in": -60, "uid": "1001"})
            return self.answer(400, {"error": "invalid_grant", "error_code": 21325, "error_msg": "bad code"})
        if not path.startswith("/2/"):
            return self.answer(404, {"error": "not_found", "error_code": 10001})
        if params.get("access_token") != TOKEN:
            return self.answer(401, {"error": "invalid_access_token", "error_code": 21332})
        name = path[3:]
        if name == "users/show.json":
            uid = params.get("uid", "")
            if uid == "401":
                return self.answer(401, {"error": "expired_token", "error_code": 21327})
            if uid == "400":
                return self.answer(400, {"error": "invalid_request", "error_code": 10008, "error_msg": "param error"})
            return self.answer(200, user(uid))
        if name == "friendships/friends/ids.json":
            return self.answer(200, {"ids": [9007199254740993, "x", 5], "next_cursor": 0})
        if name == "friendships/friends.json":
            return self.answer(200, {"users": [user("5"), {"idstr": "6", "name": "NoPicture"}]})
        if name == "friendships/friends/bilateral/ids.json":
            return self.answer(200, [7, 8])
        if name == "friendships/friends/bilateral.json":
            return self.answer(200, {"users": [user("7")]})
        if name == "statuses/upload_url_text.json" and self.command == "POST":
            return self.answer(200, {"id": 1})
        if name == "statuses/upload.json" and self.command == "POST":
            if "pic" not in params or "status" not in params:
                return self.answer(400, {"error": "invalid_request", "error_code": 10008, "error_msg": "no pic"})
            return self.answer(200, {"id": 2})
        self.answer(404, {"error": "not_found", "error_code": 10001})


if __name__ == "__main__":
    network_service.serve(Handler)
