#!/usr/bin/env python3
"""A local stand-in for the remote services Quorvane talks to.

Started by the tests on 127.0.0.1 at a free port; it prints "PORT <n>" and
serves until it is killed. One server plays every part: the video site
(oEmbed, short links, watch pages, thumbnails), the camera service (embed
pages), and a set of misbehaving endpoints (encodings, redirects, statuses,
slow and broken answers). Later features add their routes with @route.

  --files DIR   serves DIR under /files/ and as the video thumbnails; its
                clip.webm is every known video's clip
  --npm DIR     serves the packages in DIR (node_modules) as a CDN does:
                /npm/<package>@<version>/<path>
"""

import argparse
import gzip
import json
import os
import random
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit

try:
    import brotli
except ImportError:  # the Brotli routes answer 501 without it
    brotli = None

ROUTES = []
FILES_DIR = None
NPM_DIR = None
REQUESTS = []
REQUESTS_LOCK = threading.Lock()


def route(prefix):
    """Registers a handler for paths that start with prefix (longest wins)."""

    def register(handler):
        ROUTES.append((prefix, handler))
        ROUTES.sort(key=lambda r: -len(r[0]))
        return handler

    return register


# ---------------------------------------------------------------- the video site

# id -> how its watch page looks
VIDEOS = {
    "spacedAAAAA": dict(title="Spaced details", live=False, thumb="thumb480x360.png", form="spaced"),
    "compactAAAA": dict(title="Compact details", live=True, thumb="thumb480x360.png", form="compact"),
    "braceTitle1": dict(title='A {curly} "quoted" \\ title }', live=False, thumb="thumb480x360.png", form="spaced"),
    "noIsLive001": dict(title="No live flag", live=None, thumb="thumb480x360.png", form="spaced"),
    "noDetails01": dict(title="No details", live=False, thumb=None, form="none"),
    "truncated01": dict(title="Cut short", live=False, thumb=None, form="truncated"),
    "badThumb001": dict(title="Broken thumbnail", live=False, thumb="garbage.jpg", form="spaced"),
    "bigPage0001": dict(title="Big page", live=False, thumb="thumb480x360.png", form="spaced", pad=1_500_000),
    "embeddable1": dict(title="Embeddable", live=False, thumb="thumb480x360.png", form="spaced"),
    "notEmbedAAA": dict(title="Not embeddable", live=False, thumb="thumb480x360.png", form="compact"),
}

# id -> (status, body) of the oEmbed endpoint; other known videos get a full answer
OEMBED = {
    "notEmbedAAA": (401, "Unauthorized"),
    "tinyAnswer1": (200, '{"title":"t"}'),
    "notAllowed1": (401, "Unauthorized"),
    "serverFail1": (500, "oops"),
}


def details_object(host, vid, info):
    obj = {"videoId": vid, "title": info["title"]}
    if info["live"] is not None:
        obj["isLive"] = info["live"]
    if info["thumb"]:
        obj["thumbnail"] = {
            "thumbnails": [{"url": f"http://{host}/vi/{vid}/{info['thumb']}?sqp=-oaymwEj&rs=AOn4CL", "width": 480}]
        }
    obj["author"] = "Peer"
    return obj


def watch_page(host, vid):
    info = VIDEOS[vid]
    details = json.dumps(details_object(host, vid, info), separators=(",", ":"))
    if info["form"] == "spaced":
        player = '"videoDetails": ' + details
    elif info["form"] == "compact":
        player = '"videoDetails":' + details
    elif info["form"] == "truncated":
        player = '"videoDetails": ' + details[: len(details) // 2]
    else:
        player = '"streamingData":{"formats":[]}'
    pad = "x" * info.get("pad", 2000)
    head = f'<!DOCTYPE html><html><head><title>{vid}</title><style>/*{pad[: len(pad) // 2]}*/</style></head><body>'
    script = (
        '<script>var ytInitialPlayerResponse = {"responseContext":{"a":{"b":[1,2,3]}},'
        '"playabilityStatus":{"status":"OK"},' + player + ',"microformat":{"x":"}"}};</script>'
    )
    # The site's own player: the clip in the element the program scripts.
    player_element = (f'<video class="video-stream html5-main-video" src="/clips/{vid}.webm" autoplay playsinline '
                      'style="width:100%;height:50%"></video>')
    return head + player_element + script + f"<div>{pad[len(pad) // 2:]}</div></body></html>"


@route("/oembed")
def oembed(h, path, query):
    url = query.get("url", [""])[0]
    vid = url.split("v=", 1)[1] if "v=" in url else ""
    if vid in OEMBED:
        status, body = OEMBED[vid]
        return h.send(status, body, "application/json")
    if vid in VIDEOS:
        body = json.dumps({"title": VIDEOS[vid]["title"], "author_name": "Peer", "type": "video",
                           "html": "<iframe width=\"200\" height=\"113\" src=\"/embed/" + vid + "\"></iframe>",
                           "provider_name": "Peer"})
        return h.send(200, body, "application/json")
    return h.send(404, "Not Found")


@route("/watch")
def watch(h, path, query):
    vid = query.get("v", [""])[0]
    if vid not in VIDEOS:
        return h.send(404, "no such video")
    return h.send(200, watch_page(h.headers.get("Host"), vid))


@route("/vi/")
def thumbnail(h, path, query):
    return serve_file(h, path.rsplit("/", 1)[-1])


@route("/files/")
def files(h, path, query):
    return serve_file(h, path[len("/files/"):])


CONTENT_TYPES = {
    "png": "image/png",
    "jpg": "image/jpeg",
    "js": "text/javascript",
    "css": "text/css",
    "html": "text/html; charset=utf-8",
    "json": "application/json",
    "webm": "video/webm",
    "mp4": "video/mp4",
    "m3u8": "application/vnd.apple.mpegurl",
    "ts": "video/mp2t",
}


def serve_file(h, name):
    folder, name = os.path.split(unquote(name))
    name = os.path.join(os.path.basename(folder), os.path.basename(name)) if folder else os.path.basename(name)
    full = os.path.join(FILES_DIR or "", name)
    if not FILES_DIR or not os.path.isfile(full):
        return h.send(404, "no such file")
    ctype = CONTENT_TYPES.get(name.rsplit(".", 1)[-1], "application/octet-stream")
    with open(full, "rb") as f:
        return h.send(200, f.read(), ctype)


# The site's player API, enough for the player page: YT.Player plays the
# video's clip in an HTML5 video element and reports its real state changes.
IFRAME_API = r"""
(function () {
  var script = document.currentScript;
  var base = script && script.src ? new URL(script.src).origin : '';
  function Player(elementId, options) {
    var self = this;
    var events = options.events || {};
    var host = document.getElementById(elementId);
    var video = document.createElement('video');
    video.playsInline = true;
    video.autoplay = !!(options.playerVars && options.playerVars.autoplay);
    host.appendChild(video);
    var state = -1;
    var ready = false;
    function fire(name, data) { if (events[name]) events[name]({ target: self, data: data }); }
    function setState(next) { if (next !== state) { state = next; fire('onStateChange', next); } }
    video.addEventListener('loadedmetadata', function () { if (!ready) { ready = true; fire('onReady'); } });
    video.addEventListener('playing', function () { setState(1); });
    video.addEventListener('pause', function () { if (!video.ended) setState(2); });
    video.addEventListener('waiting', function () { setState(3); });
    video.addEventListener('ended', function () { setState(0); });
    video.addEventListener('error', function () { fire('onError', 100); });
    function load(id) { video.src = base + '/clips/' + encodeURIComponent(id) + '.webm'; }
    this.loadVideoById = function (arg) { load(typeof arg === 'string' ? arg : arg.videoId); video.play(); };
    this.playVideo = function () { var p = video.play(); if (p && p.catch) p.catch(function () {}); };
    this.pauseVideo = function () { video.pause(); };
    this.mute = function () { video.muted = true; };
    this.unMute = function () { video.muted = false; };
    this.isMuted = function () { return video.muted; };
    this.setVolume = function (v) { video.volume = Math.max(0, Math.min(100, v)) / 100; };
    this.getVolume = function () { return Math.round(video.volume * 100); };
    this.setPlaybackQuality = function () {};
    this.getPlayerState = function () { return state; };
    load(options.videoId);
  }
  window.YT = { Player: Player, PlayerState: { UNSTARTED: -1, ENDED: 0, PLAYING: 1, PAUSED: 2, BUFFERING: 3, CUED: 5 } };
  setTimeout(function () { if (window.onYouTubeIframeAPIReady) window.onYouTubeIframeAPIReady(); }, 0);
})();
"""


@route("/iframe_api")
def iframe_api(h, path, query):
    return h.send(200, IFRAME_API, "text/javascript")


@route("/clips/")
def clip(h, path, query):
    vid = unquote(path[len("/clips/"):]).rsplit(".", 1)[0]
    if vid not in VIDEOS:
        return h.send(404, "no such video")
    return serve_file(h, "clip.webm")


# ---------------------------------------------------------- CDN, tiles, geocoder

@route("/npm/")
def npm(h, path, query):
    rest = unquote(path[len("/npm/"):])
    package, _, inner = rest.partition("/")
    name = package.rsplit("@", 1)[0] if "@" in package[1:] else package
    if not inner and NPM_DIR:
        # The package itself: its main file, as the CDN serves it.
        try:
            with open(os.path.join(NPM_DIR, name, "package.json"), encoding="utf-8") as f:
                meta = json.load(f)
            inner = meta.get("jsdelivr") or meta.get("main") or ""
        except (OSError, ValueError):
            inner = ""
    full = os.path.realpath(os.path.join(NPM_DIR or "", name, inner))
    if not NPM_DIR or not full.startswith(os.path.realpath(NPM_DIR)) or not os.path.isfile(full):
        return h.send(404, "no such package file")
    with open(full, "rb") as f:
        return h.send(200, f.read(), CONTENT_TYPES.get(full.rsplit(".", 1)[-1], "application/octet-stream"))


PLACES = {"kyiv": ("50.4501", "30.5234"), "lviv": ("49.8397", "24.0297")}


@route("/search")
def geocode(h, path, query):
    q = query.get("q", [""])[0].strip().lower()
    found = [{"lat": PLACES[q][0], "lon": PLACES[q][1], "display_name": q}] if q in PLACES else []
    return h.send(200, json.dumps(found), "application/json")


# ------------------------------------------------------------- the camera service

CAMERA_PAGE = """<!DOCTYPE html><html><head><title>camera</title></head><body>
<div class="player"><video id="video" muted autoplay playsinline poster="http://{host}/files/poster.png"></video></div>
<script>
var n_url = "http://{host}/hls/{code}/index.m3u8?token=abc&e=1";
</script></body></html>"""


@route("/hls/")
def hls(h, path, query):
    # /hls/<camera>/<file>: every camera streams the one stream in FILES_DIR/hls.
    name = os.path.basename(unquote(path))
    return serve_file(h, os.path.join("hls", name))


@route("/embed/")
def camera(h, path, query):
    code = path[len("/embed/"):]
    host = h.headers.get("Host")
    page = CAMERA_PAGE.format(host=host, code=code)
    if code.startswith("novar"):
        page = page.replace("var n_url", "var other")
    elif code.startswith("novideo"):
        page = page.replace("<video", "<img")
    elif not code.startswith("cam"):
        return h.send(404, "no such camera")
    return h.send(200, page)


# ------------------------------------------------------------ misbehaving answers

TEXT = "Encoded text, line one\nline two ✓\n"


@route("/enc/")
def encoded(h, path, query):
    kind = path[len("/enc/"):]
    size = int(query.get("size", ["0"])[0])
    body = (TEXT * max(1, size // len(TEXT.encode()))).encode() if size else TEXT.encode()
    if kind == "gzip":
        return h.send(200, gzip.compress(body), encoding="gzip")
    if kind == "deflate":
        return h.send(200, zlib.compress(body), encoding="deflate")
    if kind == "br":
        if brotli is None:
            return h.send(501, "no brotli here")
        return h.send(200, brotli.compress(body), encoding="br")
    if kind == "lying":
        return h.send(200, body, encoding="gzip")
    return h.send(200, body)


@route("/status/")
def status(h, path, query):
    code = int(path[len("/status/"):] or "500")
    return h.send(code, f"status {code}")


@route("/redirect/")
def redirect(h, path, query):
    rest = path[len("/redirect/"):]
    if rest == "loop":
        return h.redirect("/redirect/loop")
    if rest.startswith("chain/"):
        left = int(rest[len("chain/"):])
        return h.redirect(f"/redirect/chain/{left - 1}" if left > 0 else "/enc/plain")
    if rest == "ftp":
        return h.redirect("ftp://127.0.0.1:1/file.txt")
    if rest == "file":
        return h.redirect("file:///etc/hostname")
    return h.send(404, "no such redirect")


@route("/slow/")
def slow(h, path, query):
    part, ms = path[len("/slow/"):].split("/")
    if part == "headers":
        time.sleep(int(ms) / 1000)
        return h.send(200, "late")
    h.send_response(200)
    h.send_header("Content-Type", "text/plain")
    h.send_header("Content-Length", "20")
    h.end_headers()
    h.wfile.write(b"first half")
    h.wfile.flush()
    time.sleep(int(ms) / 1000)
    h.wfile.write(b"second hal")


@route("/stall")
def stall(h, path, query):
    h.send_response(200)
    h.send_header("Content-Type", "text/plain")
    h.send_header("Content-Length", "1000")
    h.end_headers()
    h.wfile.write(b"only ten b")
    h.wfile.flush()
    h.close_connection = True


@route("/garbage/")
def garbage(h, path, query):
    n = int(path[len("/garbage/"):])
    rng = random.Random(n)
    return h.send(200, bytes(rng.getrandbits(8) for _ in range(n)))


@route("/huge/")
def huge(h, path, query):
    mb = int(path[len("/huge/"):])
    line = b"0123456789" * 10 + b"\n"
    chunk = line * (1024 * 1024 // len(line) + 1)
    chunk = chunk[: 1024 * 1024]
    h.send_response(200)
    h.send_header("Content-Type", "text/plain")
    h.send_header("Content-Length", str(mb * len(chunk)))
    h.end_headers()
    for _ in range(mb):
        h.wfile.write(chunk)


@route("/bom")
def bom(h, path, query):
    return h.send(200, b"\xef\xbb\xbfa\nb\r\nc\rd", "text/plain; charset=utf-8")


@route("/headers")
def headers(h, path, query):
    return h.send(200, "".join(f"{k}: {v}\n" for k, v in h.headers.items()), "text/plain")


@route("/cookie/")
def cookie(h, path, query):
    if path == "/cookie/set":
        h.send_response(302)
        h.send_header("Set-Cookie", "peer=1; Path=/")
        h.send_header("Location", "/cookie/check")
        h.send_header("Content-Length", "0")
        h.end_headers()
        return
    return h.send(200, "cookie=" + (h.headers.get("Cookie") or "none"), "text/plain")


# ------------------------------------------------------- the site's search page

def search_entry(host, vid, title=None, label=None, views=None, published=None, thumb="search.png"):
    """A video result as the results page carries it; None leaves a field out."""
    r = {"videoId": vid}
    if thumb:
        r["thumbnail"] = {"thumbnails": [{"url": f"http://{host}/vi/{vid}/{thumb}?sqp=-oaymw&rs=AOn4", "width": 360}]}
    if title is not None:
        r["title"] = {"runs": [{"text": title}], "accessibility": {"accessibilityData": {"label": title + " [x]"}}}
    if label is not None:
        r["lengthText"] = {"accessibility": {"accessibilityData": {"label": label}}, "simpleText": "x"}
    if views is not None:
        r["viewCountText"] = {"simpleText": views}
    if published is not None:
        r["publishedTimeText"] = {"simpleText": published}
    return {"videoRenderer": r}


def forty_results(host):
    """40 videos in page order, with other kinds of entries between them.
    Every fifth is live without a length, every fifth (offset 4) has an empty one."""
    items = []
    for i in range(40):
        if i % 5 == 0:
            items.append({"shelfRenderer": {"title": {"simpleText": "Shelf [" + str(i) + "]"}}})
        label = {3: None, 4: ""}.get(i % 5, f"{i} minutes, 7 seconds")
        items.append(search_entry(host, f"result{i:05d}", f"Result {i} | Peer channel", label,
                                  f"{i},000 views", f"{i} days ago"))
    items.insert(7, {"adSlotRenderer": {"videoId": "advert00001"}})
    return items


def odd_results(host):
    """Entries the parser must survive: missing ids and titles, wrong types,
    quotes and brackets inside texts."""
    return [
        {"videoRenderer": {"title": {"runs": [{"text": "No id"}]}}},
        search_entry(host, "noTitle0001", None, "1:00", None, None, thumb=None),
        {"videoRenderer": 5},
        {"videoRenderer": {"videoId": "wrongTypes1", "title": {"runs": "x"}, "lengthText": [],
                           "thumbnail": {"thumbnails": {}}, "viewCountText": {"simpleText": 42}}},
        search_entry(host, "quoteTitle1", 'Vinyl 12" [remastered] ] | side', "3:00", "9 views", "1 year ago"),
        search_entry(host, "badPicture1", "Broken picture", "4:00", thumb="garbage.jpg"),
        "a bare string",
    ]


def results_page(contents, pad=200_000):
    data = {"responseContext": {"serviceTrackingParams": [{"service": "GFEEDBACK"}]},
            "contents": {"twoColumnSearchResultsRenderer": {"primaryContents": {"sectionListRenderer": {
                "contents": [{"itemSectionRenderer": {"contents": contents}},
                             {"continuationItemRenderer": {"trigger": "CONTINUATION_TRIGGER_ON_ITEM_SHOWN"}}]}}}},
            "estimatedResults": "123"}
    text = json.dumps(data, separators=(",", ":"))
    return ('<!DOCTYPE html><html><head><title>results</title>'
            f'<style>/*{"x" * (pad // 2)}*/</style></head><body>'
            f'<script>var ytInitialData = {text};</script><div>{"y" * (pad // 2)}</div></body></html>')


@route("/results")
def results(h, path, query):
    """The site's results page. The keyword picks the page: "forty", "odd",
    "none" (no results section), "truncated", "huge" (10,000 entries in a
    page of tens of MB), "slow<seconds>" (three results trickled over that
    many seconds); anything else gives three results."""
    host = h.headers.get("Host")
    q = query.get("q", [""])[0]
    if q == "forty":
        page = results_page(forty_results(host))
    elif q == "odd":
        page = results_page(odd_results(host))
    elif q == "none":
        page = "<html><body>" + "z" * 100_000 + "</body></html>"
    elif q == "truncated":
        page = results_page(forty_results(host))
        page = page[: page.index("result00020")]
    elif q == "huge":
        items = [search_entry(host, f"huge{i:07d}", f"Huge {i}", "1:00", thumb=None) for i in range(10_000)]
        page = results_page(items, pad=30_000_000)
    else:
        page = results_page([search_entry(host, f"plain{i:06d}", f"Plain {i}", "2:00", "5 views", "now")
                             for i in range(3)])
        if q.startswith("slow"):
            return trickle(h, page.encode(), int(q[4:] or "0"))
    return h.send(200, page)


def trickle(h, body, seconds):
    """Sends body in pieces spread over seconds: never silent for long, done late."""
    h.send_response(200)
    h.send_header("Content-Type", "text/html; charset=utf-8")
    h.send_header("Content-Length", str(len(body)))
    h.end_headers()
    pieces = max(1, seconds)
    size = len(body) // pieces + 1
    for i in range(pieces):
        h.wfile.write(body[i * size:(i + 1) * size])
        h.wfile.flush()
        time.sleep(1)


# ------------------------------------------------------------------- the harness

@route("/__requests")
def requests(h, path, query):
    with REQUESTS_LOCK:
        return h.send(200, json.dumps(REQUESTS), "application/json")


@route("/__reset")
def reset(h, path, query):
    with REQUESTS_LOCK:
        REQUESTS.clear()
    return h.send(200, "ok", "text/plain")


def short_link(h, path, query):
    vid = path.strip("/")
    if "/" not in vid and vid in VIDEOS:
        return h.redirect(f"/watch?v={vid}", 303)
    return h.send(404, "Not Found")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuorvanePeer/1"

    def log_message(self, *args):
        pass

    def send(self, status, body, ctype="text/html; charset=utf-8", encoding=None):
        if isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Access-Control-Allow-Origin", "*")
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, location, status=302):
        self.send_response(status)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        parts = urlsplit(self.path)
        if not parts.path.startswith("/__"):
            with REQUESTS_LOCK:
                REQUESTS.append(self.path)
        query = parse_qs(parts.query)
        try:
            for prefix, handler in ROUTES:
                if parts.path.startswith(prefix):
                    return handler(self, parts.path, query)
            return short_link(self, parts.path, query)
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    global FILES_DIR, NPM_DIR
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", default=None)
    parser.add_argument("--npm", default=None)
    args = parser.parse_args()
    FILES_DIR = args.files
    NPM_DIR = args.npm
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
