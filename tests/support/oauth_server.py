#!/usr/bin/env python3
"""A small OAuth2 authorization server for the tests, on 127.0.0.1.

  /authorize   redirects at once to the client's loopback redirect URI with a
               code, as if the user had agreed (PKCE S256 challenge required)
  /token       authorization_code (checks the PKCE verifier, the redirect URI,
               the client) and refresh_token grants; short-lived access tokens
  /introspect  RFC 7662 introspection, for Dovecot's oauth2 passdb
  /control/... what a test changes or reads: revoke refresh tokens, expire
               access tokens, set the lifetime, spoil the next PKCE check,
               pad token replies to a size, read what was issued and how often

Prints "PORT <n>" once it listens. Every request is bounded.
"""

import argparse
import base64
import hashlib
import json
import secrets
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlencode, urlparse

# A form or control request is a few hundred bytes; no test sends more.
MAX_BODY_BYTES = 64 * 1024


class State:
    def __init__(self, args):
        self.lock = threading.Lock()
        self.client_id = args.client_id
        self.client_secret = args.client_secret
        self.user = args.user
        self.expires_in = args.expires_in
        self.codes = {}  # code -> (challenge, redirect_uri)
        self.access = {}  # token -> expiry (monotonic seconds)
        self.refresh = set()
        self.issued_access = []
        self.issued_refresh = []
        self.counts = {"authorize": 0, "code_grants": 0, "refresh_grants": 0, "refused": 0,
                       "pkce_refused": 0, "introspections": 0}
        self.spoil_next_challenge = False
        self.token_reply_bytes = 0  # pad token replies to this size; 0: no padding


def s256(verifier):
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


def is_loopback_redirect(uri):
    parsed = urlparse(uri)
    return parsed.scheme == "http" and parsed.hostname in ("127.0.0.1", "localhost", "::1")


class Handler(BaseHTTPRequestHandler):
    state = None

    def log_message(self, fmt, *args):
        sys.stderr.write("oauth_server: " + (fmt % args) + "\n")

    def reply(self, status, body, headers=None, pad_to=0):
        data = json.dumps(body).encode("utf-8")
        if pad_to:
            body = dict(body, padding="")
            empty = len(json.dumps(body).encode("utf-8"))
            body["padding"] = "p" * max(0, pad_to - empty)
            data = json.dumps(body).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def form(self):
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > MAX_BODY_BYTES:
            return None
        return {k: v[0] for k, v in parse_qs(self.rfile.read(length).decode("utf-8", "replace")).items()}

    def client_ok(self, form):
        client_id = form.get("client_id", "")
        secret = form.get("client_secret", "")
        auth = self.headers.get("Authorization", "")
        if auth.startswith("Basic "):
            try:
                client_id, secret = base64.b64decode(auth[6:]).decode("utf-8").split(":", 1)
            except Exception:
                return False
        if client_id != self.state.client_id:
            return False
        return not self.state.client_secret or secret == self.state.client_secret

    def issue(self, st):
        access = "at-" + secrets.token_urlsafe(24)
        st.access[access] = time.monotonic() + st.expires_in
        st.issued_access.append(access)
        return access

    def do_GET(self):
        st = self.state
        url = urlparse(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        if url.path == "/authorize":
            with st.lock:
                st.counts["authorize"] += 1
                redirect = query.get("redirect_uri", "")
                if (query.get("client_id") != st.client_id or query.get("response_type") != "code"
                        or not is_loopback_redirect(redirect) or query.get("code_challenge_method") != "S256"
                        or not query.get("code_challenge")):
                    return self.reply(400, {"error": "invalid_request"})
                code = "code-" + secrets.token_urlsafe(16)
                challenge = query["code_challenge"]
                if st.spoil_next_challenge:
                    st.spoil_next_challenge = False
                    challenge = s256("not-the-verifier-" + secrets.token_urlsafe(8))
                st.codes[code] = (challenge, redirect)
            target = redirect + ("&" if "?" in redirect else "?") + urlencode(
                {"code": code, "state": query.get("state", "")})
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        if url.path == "/control/state":
            with st.lock:
                return self.reply(200, {"access_tokens": st.issued_access, "refresh_tokens": st.issued_refresh,
                                        "counts": st.counts})
        return self.reply(404, {"error": "not_found"})

    def do_POST(self):
        st = self.state
        url = urlparse(self.path)
        form = self.form()
        if form is None:
            return self.reply(413, {"error": "too_large"})
        with st.lock:
            if url.path == "/token":
                return self.token(st, form)
            if url.path == "/introspect":
                st.counts["introspections"] += 1
                expiry = st.access.get(form.get("token", ""))
                if expiry is None or expiry < time.monotonic():
                    return self.reply(200, {"active": False})
                return self.reply(200, {"active": True, "username": st.user, "scope": "mail"})
            if url.path == "/control/revoke-refresh":
                st.refresh.clear()
                return self.reply(200, {})
            if url.path == "/control/expire-access":
                st.access.clear()
                return self.reply(200, {})
            if url.path == "/control/expires-in":
                st.expires_in = int(form.get("seconds", "3600"))
                return self.reply(200, {})
            if url.path == "/control/token-reply-bytes":
                st.token_reply_bytes = int(form.get("bytes", "0"))
                return self.reply(200, {})
            if url.path == "/control/spoil-pkce":
                st.spoil_next_challenge = True
                return self.reply(200, {})
        return self.reply(404, {"error": "not_found"})

    def token(self, st, form):
        if not self.client_ok(form):
            st.counts["refused"] += 1
            return self.reply(401, {"error": "invalid_client"})
        grant = form.get("grant_type")
        if grant == "authorization_code":
            found = st.codes.pop(form.get("code", ""), None)
            if found is None or form.get("redirect_uri") != found[1]:
                st.counts["refused"] += 1
                return self.reply(400, {"error": "invalid_grant"})
            if s256(form.get("code_verifier", "")) != found[0]:
                st.counts["refused"] += 1
                st.counts["pkce_refused"] += 1
                return self.reply(400, {"error": "invalid_grant", "error_description": "PKCE verification failed"})
            st.counts["code_grants"] += 1
            refresh = "rt-" + secrets.token_urlsafe(24)
            st.refresh.add(refresh)
            st.issued_refresh.append(refresh)
            return self.reply(200, {"access_token": self.issue(st), "token_type": "Bearer",
                                    "expires_in": st.expires_in, "refresh_token": refresh, "scope": "mail"},
                              pad_to=st.token_reply_bytes)
        if grant == "refresh_token":
            if form.get("refresh_token", "") not in st.refresh:
                st.counts["refused"] += 1
                return self.reply(400, {"error": "invalid_grant"})
            st.counts["refresh_grants"] += 1
            return self.reply(200, {"access_token": self.issue(st), "token_type": "Bearer",
                                    "expires_in": st.expires_in, "scope": "mail"}, pad_to=st.token_reply_bytes)
        st.counts["refused"] += 1
        return self.reply(400, {"error": "unsupported_grant_type"})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--client-id", required=True)
    parser.add_argument("--client-secret", default="")
    parser.add_argument("--user", required=True)
    parser.add_argument("--expires-in", type=int, default=3600)
    args = parser.parse_args()
    Handler.state = State(args)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
