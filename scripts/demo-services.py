#!/usr/bin/python3
"""Demo services for trying the launcher without the real server.

Serves on 127.0.0.1, with a CA of its own made by the openssl command:
  HTTPS  /launcher/news.json               sample news in Portuguese
         /backend/player/characters.php    the statistics API (POST)
         /launcher/version.json            the version manifest (this version: no update prompt)
  HTTP   /dynamic.json                     the game server's status

It writes config.json beside the launcher pointing at them (an existing one
is put back when the services stop) and, once everything listens, the file
STATE/ready with the lines "web PORT", "game PORT" and "ca PATH". Requests
are listed in STATE/requests.log. Start the launcher with SSL_CERT_FILE and
CURL_CA_BUNDLE set to STATE/ca.pem; scripts/run.sh --demo does all this.

With --saltychat FILE the SaltyChat package is that file, served over HTTPS
with its SHA-256 in config.json (there is none by default: a demo must not
put a made-up plugin into a real TeamSpeak 3). With --hold-saltychat its
download stops half-way until the services get SIGUSR1, so the progress can
be looked at. With --offer-update VERSION FILE the manifest offers VERSION,
the build being FILE with its SHA-256.
"""

import argparse
import hashlib
import http.server
import json
import os
import signal
import ssl
import subprocess
import sys
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

NEWS = {
    "updatedAt": "hoje às 18h",
    "news": [
        {
            "date": "12/05",
            "title": "Chegou a temporada da colheita",
            "body": "Os fazendeiros de Valentine pagam em dobro pelo milho até domingo. "
                    "Passe no armazém e converse com o velho Abe.",
        },
        {
            "date": "10/05",
            "title": "Corrida de cavalos em Blackwater",
            "body": "Inscrições abertas no saloon. O vencedor leva 500 dólares e uma sela nova.",
        },
        {
            "date": "08/05",
            "title": "Manutenção do servidor",
            "body": "Na quinta-feira, das 4h às 6h, o condado fica fechado para reformas. "
                    "Guarde seus pertences antes disso, parceiro!",
        },
    ],
}

TOTALS = {
    "total_play_time_minutes": 7254320,
    "histories_created": 1893,
    "money_spent": 2487310.75,
    "deaths": 15420,
    "animals_killed": 98211,
    "missions_completed": 40177,
    "last_update": "2026-05-12 18:00:00",
}

DYNAMIC = {"clients": 37, "sv_maxclients": 64, "hostname": "KESTROVE (demonstração)"}


def make_certificates(state):
    """A fresh CA and a certificate for 127.0.0.1 and localhost."""
    ca_key, ca_pem = os.path.join(state, "ca.key"), os.path.join(state, "ca.pem")
    key, csr, pem = (os.path.join(state, name) for name in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(state, "server.ext")
    curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    quiet = {"check": True, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    subprocess.run(["openssl", "req", "-x509", *curve, "-days", "30", "-subj", "/CN=Kestrove Demo CA",
                    "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                    "-keyout", ca_key, "-out", ca_pem], **quiet)
    with open(ext, "w") as out:
        out.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                  "extendedKeyUsage=serverAuth\n")
    subprocess.run(["openssl", "req", "-new", *curve, "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", csr], **quiet)
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
                    "-days", "30", "-sha256", "-extfile", ext, "-out", pem], **quiet)
    return ca_pem, pem, key


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KestroveDemo/1.0"
    routes = {}
    files = {}
    requests_log = None
    lock = threading.Lock()

    def log_message(self, format, *args):
        pass

    def note(self):
        with Handler.lock, open(Handler.requests_log, "a") as out:
            out.write("%s %s\n" % (self.command, self.path))

    def send_json(self, status, document):
        body = json.dumps(document, ensure_ascii=False).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_file(self, served):
        with open(served.path, "rb") as source:
            body = source.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if served.held is None:
            self.wfile.write(body)
            return
        half = len(body) // 2
        self.wfile.write(body[:half])
        self.wfile.flush()
        served.held.wait()
        self.wfile.write(body[half:])

    def answer(self):
        self.note()
        served = self.files.get(self.path) if self.command == "GET" else None
        route = self.routes.get((self.command, self.path))
        if served is not None:
            self.send_file(served)
        elif route is None:
            self.send_json(404, {"erro": "não encontrado"})
        else:
            self.send_json(200, route(self))

    def do_GET(self):
        self.answer()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.request_body = self.rfile.read(length)
        self.answer()


class ServedFile:
    """A file served whole, or (held) up to its middle until `held` is set."""

    def __init__(self, path, held=None):
        self.path = path
        self.held = held
        with open(path, "rb") as source:
            self.sha256 = hashlib.sha256(source.read()).hexdigest()


def scoreboard(handler):
    try:
        query = json.loads(handler.request_body)
    except ValueError:
        query = {}
    if query.get("action") != "getScoreboardData":
        return {"success": False}
    return {"success": True, "totals": TOTALS}


def serve(server):
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    return thread


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state", default=os.path.join(ROOT, "build", "demo"),
                        help="folder for the CA, the ready file and the request log")
    parser.add_argument("--launcher-dir", default=os.path.join(ROOT, "build"),
                        help="folder of the launcher executable, where config.json goes")
    parser.add_argument("--saltychat", metavar="FILE", help="the SaltyChat package to serve")
    parser.add_argument("--hold-saltychat", action="store_true",
                        help="stop the package's download half-way until SIGUSR1")
    parser.add_argument("--offer-update", nargs=2, metavar=("VERSION", "FILE"),
                        help="offer this version of the launcher, built as FILE")
    args = parser.parse_args()
    if args.hold_saltychat and not args.saltychat:
        parser.error("--hold-saltychat needs --saltychat")
    state = os.path.abspath(args.state)
    os.makedirs(state, exist_ok=True)
    ready = os.path.join(state, "ready")
    if os.path.exists(ready):
        os.remove(ready)
    Handler.requests_log = os.path.join(state, "requests.log")
    open(Handler.requests_log, "w").close()

    ca_pem, pem, key = make_certificates(state)
    web = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pem, key)
    web.socket = context.wrap_socket(web.socket, server_side=True)
    game = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    web_root = "https://127.0.0.1:%d" % web.server_address[1]

    manifest = {"version": "1.1.0", "downloadUrl": web_root + "/apps/KestroveLauncher-1.1.0.exe", "sha256": ""}
    saltychat_path = "/apps/SaltyChat_4.1.0.ts3_plugin"
    saltychat_sha256 = "0" * 64
    release = threading.Event()
    if args.saltychat:
        package = ServedFile(args.saltychat, release if args.hold_saltychat else None)
        Handler.files[saltychat_path] = package
        saltychat_sha256 = package.sha256
    if args.offer_update:
        version, build = args.offer_update
        update_path = "/apps/KestroveLauncher-%s.exe" % version
        Handler.files[update_path] = ServedFile(build)
        manifest = {"version": version, "downloadUrl": web_root + update_path,
                    "sha256": Handler.files[update_path].sha256}

    Handler.routes = {
        ("GET", "/launcher/news.json"): lambda handler: NEWS,
        ("POST", "/backend/player/characters.php"): scoreboard,
        ("GET", "/launcher/version.json"): lambda handler: manifest,
        ("GET", "/dynamic.json"): lambda handler: DYNAMIC,
    }

    config = {
        "teamSpeak": {"version": "3.6.2", "downloadUrl": web_root + "/apps/TeamSpeak3-Client-win64-3.6.2.exe",
                      "sha256": "0" * 64},
        "saltyChat": {"version": "4.1.0", "downloadUrl": web_root + saltychat_path, "sha256": saltychat_sha256},
        "serverAddress": "127.0.0.1:%d" % game.server_address[1],
        "teamSpeakHost": "127.0.0.1",
        "pureMode": 0,
        "newsUrl": web_root + "/launcher/news.json",
        "siteUrl": web_root + "/",
        "dashUrl": web_root + "/scoreboard",
        "statsUrl": web_root + "/backend/player/characters.php",
        "updateUrl": web_root + "/launcher/version.json",
    }
    config_path = os.path.join(os.path.abspath(args.launcher_dir), "config.json")
    backup = config_path + ".antes-da-demo"
    if os.path.exists(config_path) and not os.path.exists(backup):
        os.replace(config_path, backup)
    with open(config_path, "w", encoding="utf-8") as out:
        json.dump(config, out, ensure_ascii=False, indent=2)

    def stop(signum, frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    signal.signal(signal.SIGUSR1, lambda signum, frame: release.set())
    try:
        serve(web)
        serve(game)
        with open(ready + ".tmp", "w") as out:
            out.write("web %d\ngame %d\nca %s\n" % (web.server_address[1], game.server_address[1], ca_pem))
        os.replace(ready + ".tmp", ready)
        print("Serviços de demonstração prontos: %s (notícias, estatísticas, versão) e "
              "http://%s/dynamic.json; config.json em %s" % (web_root, config["serverAddress"], config_path),
              flush=True)
        while True:
            signal.pause()
    finally:
        # Puts back the player's own configuration.
        if os.path.exists(backup):
            os.replace(backup, config_path)
        elif os.path.exists(config_path):
            os.remove(config_path)
        if os.path.exists(ready):
            os.remove(ready)


if __name__ == "__main__":
    sys.exit(main())
