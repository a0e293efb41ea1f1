#!/usr/bin/env python3
"""A loopback stand-in for the collaboration service, for tests.

Prints its port on the first line. Every request is logged (GET /_log);
POST /_set {"path": ..., "status": n, "body": text, "headers": {...},
"times": n} makes the next answers to that path (query ignored) canned;
POST /_reset clears the log, the stores and the canned answers."""

import hashlib
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

LOCK = threading.Lock()
STATE = {"log": [], "canned": {}, "blobs": {}, "parts": {}, "packages": {}}
SHARE_ID = "abcdefghijkmnpqr"


def reset():
    STATE.update({"log": [], "canned": {}, "blobs": {}, "parts": {}, "packages": {}})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True
    rbufsize = 1 << 20

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=None, ctype="application/json"):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urlparse(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        if url.path == "/_log":
            with LOCK:
                return self.answer(200, STATE["log"])
        if url.path == "/_reset":
            with LOCK:
                reset()
            return self.answer(200, {})
        if url.path == "/_set":
            spec = json.loads(body)
            with LOCK:
                STATE["canned"][spec["path"]] = spec
            return self.answer(200, {})
        entry = {"method": method, "path": url.path, "query": query,
                 "headers": {k.lower(): v for k, v in self.headers.items()},
                 "bytes": len(body), "sha256": hashlib.sha256(body).hexdigest()}
        if self.headers.get("Content-Type", "").startswith("application/json"):
            try:
                entry["json"] = json.loads(body)
            except ValueError:
                entry["json"] = None
        with LOCK:
            STATE["log"].append(entry)
            key = url.path + "?sha" if "sha" in query and url.path + "?sha" in STATE["canned"] else url.path
            canned = STATE["canned"].get(key)
            if canned is not None:
                canned["times"] = canned.get("times", 1_000_000) - 1
                if canned["times"] <= 0:
                    del STATE["canned"][key]
        if canned is not None and "status" in canned:
            return self.answer(canned["status"], canned.get("body", ""), canned.get("headers"),
                               canned.get("type", "application/json"))
        extra = canned or {}
        return self.protocol(method, url.path, query, body, entry, extra)

    def protocol(self, method, path, query, body, entry, extra):
        data = entry.get("json") or {}
        if path in ("/collab/create", "/collab/version"):
            need = extra.get("need")
            if need is None:
                with LOCK:
                    need = [f["sha256"] for f in data.get("files", []) if f["sha256"] not in STATE["blobs"]]
            answer = {"v": 1 if path == "/collab/create" else 2, "need": need}
            if path == "/collab/create":
                answer["id"] = extra.get("id", SHARE_ID)
                answer["url"] = "http://example/p/" + answer["id"]
            return self.answer(200, answer)
        if path == "/collab/blob" and method == "PUT":
            with LOCK:
                if "n" in query:
                    STATE["parts"].setdefault(query["sha"], {})[int(query["n"])] = body
                else:
                    STATE["blobs"][query["sha"]] = body
            return self.answer(200, {"etag": "tag" + query.get("n", "")})
        if path == "/collab/blobdone":
            with LOCK:
                parts = STATE["parts"].pop(data.get("sha"), {})
                STATE["blobs"][data.get("sha")] = b"".join(parts[n] for n in sorted(parts))
            return self.answer(200, {})
        if path == "/collab/package" and method == "PUT":
            with LOCK:
                STATE["packages"][query.get("v")] = body
            return self.answer(200, {})
        if path == "/collab/complete":
            return self.answer(200, {"expires": "2027-02-01T00:00:00Z"})
        if path == "/collab/get":
            with LOCK:
                if "sha" in query:
                    blob = STATE["blobs"].get(query["sha"])
                else:
                    blob = STATE["packages"].get(query.get("v"))
            if blob is None:
                return self.answer(404, {"error": "Not here."})
            blob = blob + extra.get("append", "").encode()
            return self.answer(200, blob, ctype="application/octet-stream")
        if path == "/collab/inbox":
            return self.answer(200, {"shares": []})
        return self.answer(200, {})

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")

    def do_PUT(self):
        self.handle_any("PUT")


def main():
    host = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1"
    server = ThreadingHTTPServer((host, 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
