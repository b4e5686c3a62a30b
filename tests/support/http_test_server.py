#!/usr/bin/python3
"""A scripted HTTP/HTTPS server (or CONNECT proxy) on 127.0.0.1 for tests.

The test writes DIR/routes.json and may rewrite it at any time; it is read
again for every request. Every request is recorded raw in DIR/requests/NNNN,
every accepted connection counted in DIR/connections. The chosen port is
written to DIR/port once the server listens.

routes.json: {"routes": {"/path": [response, ...]}, "default": response}
The n-th request to a path gets the n-th response (the last one repeats).
A response: status, reason, headers ([[name, value], ...]), body_hex (or
body_file, a file whose bytes are the body),
header_delay_ms, chunk_size and chunk_delay_ms (a trickled body),
content_length (a number, or null for none; absent means the body's length),
endless (keeps sending after the body), hang (answers nothing),
hold_after_pieces (the rest of the body waits until DIR/released exists or
the client gives up), head_encoding (of the status line and headers; UTF-8 by
default), early_hints (headers of a 103 answer sent first), trailers (the
body sent as one chunk, then these trailer fields).

As a proxy (--proxy), a route named by a CONNECT target ("host:port")
scripts the proxy's answer to it: status 200 opens the tunnel after
header_delay_ms, hang answers nothing, any other status is sent as the
proxy's refusal.
"""

import argparse
import json
import os
import select
import socket
import ssl
import sys
import threading
import time
import urllib.parse

lock = threading.Lock()
counters = {"requests": 0, "connections": 0, "hits": {}}


def write_atomically(path, data):
    temporary = path + ".tmp"
    with open(temporary, "wb") as out:
        out.write(data)
    os.replace(temporary, path)


def count_connection(folder):
    with lock:
        counters["connections"] += 1
        write_atomically(os.path.join(folder, "connections"), str(counters["connections"]).encode())


def record_request(folder, raw):
    with lock:
        counters["requests"] += 1
        number = counters["requests"]
    write_atomically(os.path.join(folder, "requests", "%04d" % number), raw)


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        piece = conn.recv(65536)
        if not piece:
            return None, b""
        data += piece
        if len(data) > 1 << 20:
            return None, b""
    head, rest = data.split(b"\r\n\r\n", 1)
    return head, rest


def read_request(conn):
    head, rest = read_head(conn)
    if head is None:
        return None
    lines = head.decode("latin-1").split("\r\n")
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "content-length":
            length = int(value.strip())
    body = rest
    while len(body) < length:
        piece = conn.recv(65536)
        if not piece:
            break
        body += piece
    return head + b"\r\n\r\n", lines, body


def pick_response(folder, target):
    with open(os.path.join(folder, "routes.json"), "rb") as source:
        routes = json.load(source)
    path = urllib.parse.urlsplit(target).path if "://" in target else target
    table = routes.get("routes", {})
    key = target if target in table else path
    if key not in table:
        return routes.get("default", {"status": 404, "reason": "Not Found"})
    with lock:
        hit = counters["hits"].get(key, 0)
        counters["hits"][key] = hit + 1
    answers = table[key]
    return answers[min(hit, len(answers) - 1)]


def connect_response(folder, target):
    """The proxy's scripted answer to CONNECT for this "host:port", if any."""
    with open(os.path.join(folder, "routes.json"), "rb") as source:
        table = json.load(source).get("routes", {})
    if target not in table:
        return None
    return pick_response(folder, target)


def hold_until_closed(conn):
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass


def held(conn, folder):
    """Waits for the test to release held answers: False when the client
    closed the connection first."""
    released = os.path.join(folder, "released")
    while not os.path.exists(released):
        readable, _, _ = select.select([conn], [], [], 0.01)
        if not readable:
            continue
        try:
            if not conn.recv(65536):
                return False
        except ssl.SSLWantReadError:
            pass
    return True


def fields(pairs):
    return "".join("%s: %s\r\n" % (name, value) for name, value in pairs)


def answer(conn, response, folder):
    if response.get("hang"):
        hold_until_closed(conn)
        return
    time.sleep(response.get("header_delay_ms", 0) / 1000)
    encoding = response.get("head_encoding", "utf-8")
    if "early_hints" in response:
        conn.sendall(("HTTP/1.1 103 Early Hints\r\n" + fields(response["early_hints"]) + "\r\n").encode(encoding))
    if "body_file" in response:
        with open(response["body_file"], "rb") as source:
            body = source.read()
    else:
        body = bytes.fromhex(response.get("body_hex", ""))
    status = response.get("status", 200)
    reason = response.get("reason", "OK")
    head = ("HTTP/1.1 %d %s" % (status, reason)).rstrip(" ") + "\r\n"
    head += fields(response.get("headers", []))
    if "trailers" in response:
        head += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
        chunk = b"%x\r\n%s\r\n" % (len(body), body) if body else b""
        conn.sendall(head.encode(encoding) + chunk + b"0\r\n" + (fields(response["trailers"]) + "\r\n").encode(encoding))
        return
    length = response.get("content_length", len(body))
    if length is not None and not response.get("endless"):
        head += "Content-Length: %d\r\n" % length
    head += "Connection: close\r\n\r\n"
    conn.sendall(head.encode(encoding))
    chunk = response.get("chunk_size", 0) or len(body) or 1
    delay = response.get("chunk_delay_ms", 0) / 1000
    hold_after = response.get("hold_after_pieces")
    for piece, start in enumerate(range(0, len(body), chunk), 1):
        conn.sendall(body[start:start + chunk])
        more = start + chunk < len(body)
        if more and piece == hold_after and not held(conn, folder):
            return
        if delay and more:
            time.sleep(delay)
    if response.get("endless"):
        filler = b" " * 65536
        while True:
            conn.sendall(filler)
            if delay:
                time.sleep(delay)


def pipe(source, target):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            target.sendall(data)
    except OSError:
        pass
    finally:
        for sock in (source, target):
            try:
                sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def tunnel(client, upstream, first=b""):
    if first:
        upstream.sendall(first)
    other = threading.Thread(target=pipe, args=(upstream, client), daemon=True)
    other.start()
    pipe(client, upstream)
    other.join()


def serve_proxy(conn, folder):
    request = read_request(conn)
    if request is None:
        return
    raw_head, lines, body = request
    record_request(folder, raw_head + body)
    method, target, _ = lines[0].split(" ", 2)
    if method == "CONNECT":
        scripted = connect_response(folder, target)
        if scripted is not None and scripted.get("status", 200) != 200:
            answer(conn, scripted, folder)
            return
        if scripted is not None:
            if scripted.get("hang"):
                hold_until_closed(conn)
                return
            time.sleep(scripted.get("header_delay_ms", 0) / 1000)
        host, _, port = target.rpartition(":")
        upstream = socket.create_connection((host, int(port)))
        conn.sendall(b"HTTP/1.1 200 Connection Established\r\n\r\n")
        tunnel(conn, upstream)
        return
    parts = urllib.parse.urlsplit(target)
    upstream = socket.create_connection((parts.hostname, parts.port or 80))
    tunnel(conn, upstream, raw_head + body)


def serve_connection(conn, folder, context, proxy):
    try:
        count_connection(folder)
        if context is not None:
            conn = context.wrap_socket(conn, server_side=True)
        if proxy:
            serve_proxy(conn, folder)
            return
        request = read_request(conn)
        if request is None:
            return
        raw_head, lines, body = request
        record_request(folder, raw_head + body)
        target = lines[0].split(" ")[1] if " " in lines[0] else "/"
        answer(conn, pick_response(folder, target), folder)
    except (OSError, ssl.SSLError, ValueError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--proxy", action="store_true")
    args = parser.parse_args()
    os.makedirs(os.path.join(args.dir, "requests"), exist_ok=True)
    routes = os.path.join(args.dir, "routes.json")
    if not os.path.exists(routes):
        write_atomically(routes, b"{}")

    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    write_atomically(os.path.join(args.dir, "port"), str(listener.getsockname()[1]).encode())
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve_connection, args=(conn, args.dir, context, args.proxy), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
