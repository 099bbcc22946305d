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
  --segment-seconds N
                the camera stream's and the live cameras' segments last N
                seconds (default 2): a test whose streams must play out,
                freeze and come back sooner
  --stream-seconds N
                the camera stream lasts N seconds (default 60), the round a
                live camera goes
"""

import argparse
import gzip
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit

try:
    import brotli
except ImportError:  # reported at start-up: the tests then fail at once, naming the set-up
    brotli = None

ROUTES = []
FILES_DIR = None
NPM_DIR = None
REQUESTS = []
# The same requests with the client's User-Agent: the program's own reads
# and its web views' loads can be told apart.
REQUEST_AGENTS = []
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
    "noTitle0001": dict(title=None, live=False, thumb="thumb480x360.png", form="spaced"),
    "noDetails01": dict(title="No details", live=False, thumb=None, form="none"),
    "truncated01": dict(title="Cut short", live=False, thumb=None, form="truncated"),
    "badThumb001": dict(title="Broken thumbnail", live=False, thumb="garbage.jpg", form="spaced"),
    "bigPage0001": dict(title="Big page", live=False, thumb="thumb480x360.png", form="spaced", pad=1_500_000),
    "embeddable1": dict(title="Embeddable", live=False, thumb="thumb480x360.png", form="spaced"),
    "notEmbedAAA": dict(title="Not embeddable", live=False, thumb="thumb480x360.png", form="compact"),
    "refused150A": dict(title="Refused at play time", live=False, thumb="thumb480x360.png", form="spaced"),
    "refused101A": dict(title="Refused by its owner", live=False, thumb="thumb480x360.png", form="spaced"),
    "failing002A": dict(title="Bad parameter", live=False, thumb="thumb480x360.png", form="spaced"),
}

# id -> (status, body) of the oEmbed endpoint; other known videos get a full answer
OEMBED = {
    "notEmbedAAA": (401, "Unauthorized"),
    "tinyAnswer1": (200, '{"title":"t"}'),
    "notAllowed1": (401, "Unauthorized"),
    "serverFail1": (500, "oops"),
    # an answer that is no oEmbed at all (a captive portal, a broken proxy)
    "garbageAns1": (200, "\x5a\x00<html>" + "\x5a" * 3000),
}


def details_object(host, vid, info):
    obj = {"videoId": vid}
    if info["title"] is not None:
        obj["title"] = info["title"]
    # As the site does: "isLive" only for a live broadcast, "isLiveContent"
    # for every video ("live": None leaves out both).
    if info["live"]:
        obj["isLive"] = True
    if info["live"] is not None:
        obj["isLiveContent"] = info["live"]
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
    if vid.startswith("hanging"):  # answers after the client gave up
        time.sleep(5)
        return h.send(404, "Not Found")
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
    var vars = options.playerVars || {};
    // As the site does: the embed request must name its embedder (a referrer,
    // and an origin parameter of the same origin), else error 153; a video
    // may also refuse to play embedded only now (101, 150).
    function load(id) {
      var check = base + '/embed_check/' + encodeURIComponent(id) +
          '?origin=' + encodeURIComponent(vars.origin || '') +
          '&widget_referrer=' + encodeURIComponent(vars.widget_referrer || '');
      fetch(check, { credentials: 'omit' }).then(function (r) { return r.text(); }).then(function (answer) {
        var code = parseInt(answer, 10);
        if (code) fire('onError', code);
        else video.src = base + '/clips/' + encodeURIComponent(id) + '.webm';
      }).catch(function () { fire('onError', 5); });
    }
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


@route("/brokenplayer/")
def broken_player(h, path, query):
    """The video site under /brokenplayer/ as it is, except that its player
    script is garbage: the embedded player never comes."""
    rest = path[len("/brokenplayer"):]
    if rest.startswith("/iframe_api"):
        return h.send(200, "\x5a\x00" * 1500, "text/javascript")
    for prefix, handler in ROUTES:
        if rest.startswith(prefix) and prefix != "/brokenplayer/":
            return handler(h, rest, query)
    return short_link(h, rest, query)


# id -> the error the embedded player reports at play time
REFUSED_AT_PLAY = {"refused150A": 150, "refused101A": 101, "failing002A": 2}


@route("/embed_check/")
def embed_check(h, path, query):
    """Answers "0" when the video plays embedded here, else the error code."""
    vid = unquote(path[len("/embed_check/"):])
    referrer = h.headers.get("Referer") or ""
    origin = (query.get("origin") or [""])[0]
    named = referrer and origin and referrer.rstrip("/").startswith(origin.rstrip("/"))
    return h.send(200, "153" if not named else str(REFUSED_AT_PLAY.get(vid, 0)), "text/plain")


@route("/clips/")
def clip(h, path, query):
    vid = unquote(path[len("/clips/"):]).rsplit(".", 1)[0]
    if vid not in VIDEOS:
        return h.send(404, "no such video")
    return serve_file(h, "clip.webm")


# ---------------------------------------------------------- CDN, tiles, geocoder

def npm_file(path):
    """The bytes and type of /npm/<package>@<version>/<path>, or None. Only
    the version installed in NPM_DIR is served (not "latest", not another
    one), so a page that is not pinned to it fails here as it would against
    the pinned hashes on the real CDN."""
    package, _, inner = path.partition("/")
    name, at, version = package.rpartition("@")
    if not NPM_DIR or not at or not name:
        return None
    try:
        with open(os.path.join(NPM_DIR, name, "package.json"), encoding="utf-8") as f:
            meta = json.load(f)
    except (OSError, ValueError):
        return None
    if meta.get("version") != version:
        return None
    if not inner:
        # The package itself: its main file, as the CDN serves it.
        inner = meta.get("jsdelivr") or meta.get("main") or ""
    folder = os.path.realpath(os.path.join(NPM_DIR, name))
    full = os.path.realpath(os.path.join(folder, inner))
    if not full.startswith(folder + os.sep) or not os.path.isfile(full):
        return None
    with open(full, "rb") as f:
        return f.read(), CONTENT_TYPES.get(full.rsplit(".", 1)[-1], "application/octet-stream")


# Pages load these files with Subresource Integrity and crossorigin="anonymous":
# every answer carries Access-Control-Allow-Origin (see Handler.send), which
# such a cross-origin load needs.
@route("/npm/")
def npm(h, path, query):
    found = npm_file(unquote(path[len("/npm/"):]))
    if found is None:
        return h.send(404, "no such package file")
    return h.send(200, found[0], found[1])


@route("/tampered/npm/")
def tampered_npm(h, path, query):
    """The same files with one statement added: what a CDN serving altered
    code looks like. A page must refuse them."""
    found = npm_file(unquote(path[len("/tampered/npm/"):]))
    if found is None:
        return h.send(404, "no such package file")
    body, ctype = found
    extra = b"\n/* altered */\n" if ctype == "text/css" else b"\n;window.QuorvaneTampered = true;\n"
    return h.send(200, body + extra, ctype)


@route("/altered/")
def altered_package(h, path, query):
    """/altered/<package>/npm/...: the CDN with that one package altered as
    under /tampered and every other file as it is."""
    altered, _, rest = unquote(path[len("/altered/"):]).partition("/")
    if not rest.startswith("npm/"):
        return h.send(404, "no such package file")
    found = npm_file(rest[len("npm/"):])
    if found is None:
        return h.send(404, "no such package file")
    body, ctype = found
    if rest[len("npm/"):].startswith(altered + "@"):
        body += b"\n;window.QuorvaneTampered = true;\n"
    return h.send(200, body, ctype)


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


# The one stream every camera plays: 320x180 at 15 frames a second for
# STREAM_SECONDS, H.264 (a key frame every second) in HLS segments of
# SEGMENT_SECONDS (60 s in segments of 2 s unless the peer was told
# otherwise). Its top 150 rows are four solid bars of 80 columns, red, green
# (0,255,0), blue and yellow from left to right, so a test can tell the
# picture from a black or a still cell; the bottom 30 rows are a moving test
# pattern, so consecutive frames differ.
STREAM_GRAPH = (
    "color=c=red:s=80x150:r=15:d={d}[r];color=c=lime:s=80x150:r=15:d={d}[g];"
    "color=c=blue:s=80x150:r=15:d={d}[b];color=c=yellow:s=80x150:r=15:d={d}[y];"
    "testsrc=s=320x30:r=15:d={d}[t];[r][g][b][y]hstack=inputs=4[bars];[bars][t]vstack=inputs=2[out]"
)
STREAM_LOCK = threading.Lock()
SEGMENT_SECONDS = 2
STREAM_SECONDS = 60


def camera_stream():
    """The folder of the camera stream, made with ffmpeg on first use (kept
    under FILES_DIR, so peers sharing that folder and the stream's form
    share it); None without FILES_DIR or when ffmpeg fails."""
    if not FILES_DIR:
        return None
    form = (SEGMENT_SECONDS, STREAM_SECONDS)
    name = "camera-stream" if form == (2, 60) else "camera-stream-%ds-%ds" % form
    final = os.path.join(FILES_DIR, name)
    with STREAM_LOCK:
        if os.path.isfile(os.path.join(final, "index.m3u8")):
            return final
        work = tempfile.mkdtemp(prefix=".camera-stream-", dir=FILES_DIR)
        done = subprocess.run(
            ["ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-filter_complex",
             STREAM_GRAPH.format(d=STREAM_SECONDS), "-map", "[out]", "-c:v", "libx264", "-preset", "veryfast",
             "-pix_fmt", "yuv420p", "-profile:v", "baseline", "-g", "15",
             "-f", "hls", "-hls_time", str(SEGMENT_SECONDS), "-hls_list_size", "0",
             "-hls_segment_filename", os.path.join(work, "seg%d.ts"), os.path.join(work, "index.m3u8")],
            timeout=120, check=False)
        if done.returncode != 0:
            shutil.rmtree(work, ignore_errors=True)
            return None
        try:
            os.rename(work, final)
        except OSError:  # another peer on the same folder was first
            shutil.rmtree(work, ignore_errors=True)
        return final


@route("/hls/")
def hls(h, path, query):
    # /hls/<camera>/<file>: every camera streams the one stream.
    folder = camera_stream()
    name = os.path.basename(unquote(path))
    full = os.path.join(folder or "", name)
    if not folder or not os.path.isfile(full):
        return h.send(404, "no such stream file")
    with open(full, "rb") as f:
        return h.send(200, f.read(), CONTENT_TYPES.get(name.rsplit(".", 1)[-1], "application/octet-stream"))


@route("/gone-hls/")
def gone_hls(h, path, query):
    return h.send(404, "no such stream")


@route("/embed/")
def camera(h, path, query):
    # The service's addresses end in a slash (/embed/<code>/); both forms are served.
    code = path[len("/embed/"):].rstrip("/")
    host = h.headers.get("Host")
    page = CAMERA_PAGE.format(host=host, code=code)
    if code.startswith("novar"):
        page = page.replace("var n_url", "var other")
    elif code.startswith("novideo"):
        page = page.replace("<video", "<img")
    elif code.startswith("hang"):  # answers after the client gave up
        time.sleep(int(query.get("s", ["5"])[0]))
    elif code.startswith("garbage"):
        return h.send(200, bytes(range(256)) * 64, "application/octet-stream")
    elif code.startswith("gone"):  # the page is there, its stream is not
        page = page.replace("/hls/", "/gone-hls/")
    elif code.startswith("live"):
        return live_camera_page(h, code, page, query)
    elif not code.startswith("cam"):
        return h.send(404, "no such camera")
    # The player asks for the stream next: have it made by then.
    threading.Thread(target=camera_stream, daemon=True).start()
    return h.send(200, page)


# ------------------------------------------------------------- live cameras
#
# Camera codes starting with "live" play a live stream: a sliding window of
# the newest LIVE_WINDOW segments (of SEGMENT_SECONDS, 2 s unless the peer was
# told otherwise) under /live/<code>/index.m3u8 whose media sequence grows by
# one every segment's length of wall time since the camera's first request.
# Segment s<N>.ts is segment N modulo the camera stream's count; a
# discontinuity is marked where the cycle wraps. Faults per camera, set with
# GET /__live/<code>/<mode>: "freeze" (the playlist stops growing), "end" (it
# gets #EXT-X-ENDLIST and stops growing), "gone?s=N" (page, playlist and
# segments answer 404 for N seconds, or until "ok"), "ok" (normal again, as a
# restarted source: the window follows wall time), "ok?ahead=K" (so, and K
# segments further on, as a source that had been away that much longer). GET
# /__live/<code> answers the mode and the request counts as JSON.
#
# Codes starting with "livesession" start a new stream timeline at every page
# read, as a service that hands out a session with its stream tokens does: the
# page's stream is /live/<code>~<K>/index.m3u8, session K, whose playlist
# counts its media sequence from 0 at the read (the segments are the source's
# own, so a session read again follows the source, jumps and all).

LIVE_WINDOW = 4
LIVE_CAMERAS = {}
LIVE_LOCK = threading.Lock()


class LiveCamera:
    def __init__(self, now):
        self.origin = now
        self.mode = "ok"
        self.held = None        # the media sequence a freeze or an end keeps
        self.gone_until = None  # None: until "ok"
        self.page_requests = 0
        self.playlist_requests = 0
        self.segment_requests = 0
        self.sessions = []      # "livesession" cameras: the source's sequence at each page read

    def current_mode(self, now):
        if self.mode == "gone" and self.gone_until is not None and now >= self.gone_until:
            self.mode, self.gone_until, self.held = "ok", None, None
        return self.mode

    def sequence(self, now):
        if self.held is not None:
            return self.held
        return int((now - self.origin) // SEGMENT_SECONDS)


def live_camera(code, now):
    """The camera's state (made on its first request); call with LIVE_LOCK held."""
    cam = LIVE_CAMERAS.get(code)
    if cam is None:
        cam = LIVE_CAMERAS[code] = LiveCamera(now)
    return cam


def live_segment_count():
    folder = camera_stream()
    if not folder:
        return 0
    with open(os.path.join(folder, "index.m3u8")) as f:
        return sum(1 for line in f if line.strip().endswith(".ts"))


def live_camera_page(h, code, page, query):
    """The camera page of a "live" code: its stream is the live playlist."""
    now = time.monotonic()
    with LIVE_LOCK:
        cam = live_camera(code, now)
        cam.page_requests += 1
        gone = cam.current_mode(now) == "gone"
    if gone:
        return h.send(404, "no such camera")
    threading.Thread(target=camera_stream, daemon=True).start()
    if code.startswith("livesession"):
        with LIVE_LOCK:
            cam.sessions.append(cam.sequence(now))
            page = page.replace(f"/hls/{code}/", f"/hls/{code}~{len(cam.sessions) - 1}/")
    return h.send(200, page.replace("/hls/", "/live/"))


def live_session_start(cam, session):
    """Where session K ("K" of <code>~K) started in the source's sequence (0:
    no session); call with LIVE_LOCK held."""
    if not session.isdigit() or int(session) >= len(cam.sessions):
        return 0
    return cam.sessions[int(session)]


@route("/live/")
def live_stream(h, path, query):
    # /live/<code>/index.m3u8 or /live/<code>/s<N>.ts
    parts = unquote(path[len("/live/"):]).split("/")
    if len(parts) != 2 or not parts[0].startswith("live"):
        return h.send(404, "no such stream")
    code, name = parts
    code, _, session = code.partition("~")
    is_playlist = name == "index.m3u8"
    is_segment = name.startswith("s") and name.endswith(".ts") and name[1:-3].isdigit()
    if not is_playlist and not is_segment:
        return h.send(404, "no such stream file")
    now = time.monotonic()
    with LIVE_LOCK:
        cam = live_camera(code, now)
        if is_playlist:
            cam.playlist_requests += 1
        else:
            cam.segment_requests += 1
        mode = cam.current_mode(now)
        first = cam.sequence(now)
        start = live_session_start(cam, session)
    if mode == "gone":
        return h.send(404, "no such stream")
    count = live_segment_count()
    if count == 0:
        return h.send(404, "no camera stream")
    if is_segment:
        with open(os.path.join(camera_stream(), f"seg{int(name[1:-3]) % count}.ts"), "rb") as f:
            return h.send(200, f.read(), "video/mp2t")
    # The discontinuity sequence counts the wraps before the window, so a
    # client reloading the window keeps its numbering when a wrap slides out.
    lines = ["#EXTM3U", "#EXT-X-VERSION:3", f"#EXT-X-TARGETDURATION:{SEGMENT_SECONDS}",
             f"#EXT-X-MEDIA-SEQUENCE:{first - start}",
             f"#EXT-X-DISCONTINUITY-SEQUENCE:{first // count - start // count}"]
    for n in range(first, first + LIVE_WINDOW):
        if n != first and n % count == 0:
            lines.append("#EXT-X-DISCONTINUITY")
        lines += [f"#EXTINF:{SEGMENT_SECONDS:.3f},", f"s{n}.ts"]
    if mode == "end":
        lines.append("#EXT-X-ENDLIST")
    return h.send(200, "\n".join(lines) + "\n", "application/vnd.apple.mpegurl")


@route("/__live/")
def live_fault(h, path, query):
    # /__live/<code>: the camera's mode and counts; /__live/<code>/<mode>: sets it.
    parts = unquote(path[len("/__live/"):]).strip("/").split("/")
    code = parts[0]
    now = time.monotonic()
    with LIVE_LOCK:
        cam = live_camera(code, now)
        mode = cam.current_mode(now)
        if len(parts) == 2:
            mode = parts[1]
            if mode in ("freeze", "end"):
                if cam.held is None:
                    cam.held = cam.sequence(now)
            elif mode == "gone":
                cam.held = None  # back from it, the source has gone on in wall time
                seconds = query.get("s", [None])[0]
                cam.gone_until = now + float(seconds) if seconds else None
            elif mode == "ok":
                cam.held, cam.gone_until = None, None
                cam.origin -= int(query.get("ahead", ["0"])[0]) * SEGMENT_SECONDS
            else:
                return h.send(404, "no such mode")
            cam.mode = mode
        elif len(parts) != 1:
            return h.send(404, "no such request")
        state = {"mode": mode, "pageRequests": cam.page_requests, "playlistRequests": cam.playlist_requests,
                 "segmentRequests": cam.segment_requests, "mediaSequence": cam.sequence(now)}
    return h.send(200, json.dumps(state), "application/json")


# ------------------------------------------------------------- the ladder camera
#
# Camera codes starting with "ladder" play an HLS ladder: the master playlist
# /hls/<code>/master.m3u8 (also the page's stream, as index.m3u8) offers the
# same picture at 360p, 720p and 1080p (<rung>.m3u8), each a live window of
# the newest LADDER_WINDOW segments of 2 s (<rung>-<N>.ts) over a loop of
# LADDER_SEGMENTS segments, all rungs on one timeline counted from the peer's
# start, a discontinuity marked where the loop wraps. A code ending in
# "-<rung>" (ladder01-360p) plays that rung alone: its page's stream is the
# rung's playlist. The picture is ffmpeg's moving test pattern, 25 frames a
# second, a key frame at every segment, made once on first use and kept
# under FILES_DIR like the camera stream.

LADDER_RUNGS = (("360p", 640, 360, "800k", "3.0", "avc1.42c01e"),
                ("720p", 1280, 720, "2500k", "3.1", "avc1.42c01f"),
                ("1080p", 1920, 1080, "5000k", "4.0", "avc1.42c028"))
LADDER_SEGMENTS = 4
LADDER_SEGMENT_SECONDS = 2  # the ladder's own segments, whatever the live cameras' are
LADDER_WINDOW = 4
LADDER_ORIGIN = time.monotonic()
LADDER_LOCK = threading.Lock()


def ladder_stream():
    """The folder of the ladder (a folder per rung), made with ffmpeg on
    first use; None without FILES_DIR or when ffmpeg fails."""
    if not FILES_DIR:
        return None
    final = os.path.join(FILES_DIR, "ladder-stream")
    with LADDER_LOCK:
        if os.path.isfile(os.path.join(final, "done")):
            return final
        work = tempfile.mkdtemp(prefix=".ladder-stream-", dir=FILES_DIR)
        seconds = LADDER_SEGMENTS * LADDER_SEGMENT_SECONDS
        graph = f"testsrc=s=1920x1080:r=25:d={seconds},split={len(LADDER_RUNGS)}" + \
            "".join(f"[i{n}]" for n in range(len(LADDER_RUNGS))) + ";" + \
            ";".join(f"[i{n}]scale={w}:{ht}[o{n}]" for n, (_, w, ht, _, _, _) in enumerate(LADDER_RUNGS))
        command = ["ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-filter_complex", graph]
        for n, (name, _, _, rate, level, _) in enumerate(LADDER_RUNGS):
            os.mkdir(os.path.join(work, name))
            command += ["-map", f"[o{n}]", "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                        "-profile:v", "baseline", "-level", level, "-b:v", rate, "-g", "50", "-keyint_min", "50",
                        "-sc_threshold", "0", "-f", "hls", "-hls_time", str(LADDER_SEGMENT_SECONDS),
                        "-hls_list_size", "0", "-hls_segment_filename", os.path.join(work, name, "seg%d.ts"),
                        os.path.join(work, name, "index.m3u8")]
        done = subprocess.run(command, timeout=300, check=False)
        counts = [len([f for f in os.listdir(os.path.join(work, r[0])) if f.endswith(".ts")])
                  for r in LADDER_RUNGS] if done.returncode == 0 else []
        if done.returncode != 0 or counts != [LADDER_SEGMENTS] * len(LADDER_RUNGS):
            shutil.rmtree(work, ignore_errors=True)
            return None
        open(os.path.join(work, "done"), "w").close()
        try:
            os.rename(work, final)
        except OSError:  # another peer on the same folder was first
            shutil.rmtree(work, ignore_errors=True)
        return final


def ladder_master():
    """The master playlist: each rung with its size and its encoder's rate
    (the test pattern takes less at every rung, and less at 1080p than at
    720p: the rates named keep the rungs in the order of their sizes, as a
    player ranks them)."""
    lines = ["#EXTM3U", "#EXT-X-VERSION:3", "#EXT-X-INDEPENDENT-SEGMENTS"]
    for name, width, height, rate, _, codec in LADDER_RUNGS:
        lines += [f"#EXT-X-STREAM-INF:BANDWIDTH={int(rate[:-1]) * 1000},RESOLUTION={width}x{height},"
                  f"CODECS=\"{codec}\",FRAME-RATE=25", f"{name}.m3u8"]
    return "\n".join(lines) + "\n"


def ladder_rung_playlist(name):
    """Rung name's live window now."""
    first = int((time.monotonic() - LADDER_ORIGIN) // LADDER_SEGMENT_SECONDS)
    count = LADDER_SEGMENTS
    lines = ["#EXTM3U", "#EXT-X-VERSION:3", f"#EXT-X-TARGETDURATION:{LADDER_SEGMENT_SECONDS}",
             f"#EXT-X-MEDIA-SEQUENCE:{first}", f"#EXT-X-DISCONTINUITY-SEQUENCE:{first // count}"]
    for n in range(first, first + LADDER_WINDOW):
        if n != first and n % count == 0:
            lines.append("#EXT-X-DISCONTINUITY")
        lines += [f"#EXTINF:{LADDER_SEGMENT_SECONDS:.3f},", f"{name}-{n}.ts"]
    return "\n".join(lines) + "\n"


@route("/embed/ladder")
def ladder_camera(h, path, query):
    code = path[len("/embed/"):].rstrip("/")
    page = CAMERA_PAGE.format(host=h.headers.get("Host"), code=code)
    if "-" not in code:
        page = page.replace("/index.m3u8", "/master.m3u8")
    elif code.rpartition("-")[2] not in [r[0] for r in LADDER_RUNGS]:
        return h.send(404, "no such camera")
    # The player asks for the stream next: have it made by then.
    threading.Thread(target=ladder_stream, daemon=True).start()
    return h.send(200, page)


@route("/hls/ladder")
def ladder_hls(h, path, query):
    # /hls/<code>/master.m3u8, <rung>.m3u8 or <rung>-<N>.ts; index.m3u8 is
    # the master, or for a code of one rung that rung's playlist.
    parts = unquote(path[len("/hls/"):]).split("/")
    folder = ladder_stream()
    if len(parts) != 2 or not folder:
        return h.send(404, "no such stream")
    code, name = parts
    rungs = [r[0] for r in LADDER_RUNGS]
    if name == "index.m3u8":
        name = code.rpartition("-")[2] + ".m3u8" if "-" in code else "master.m3u8"
    if name == "master.m3u8":
        return h.send(200, ladder_master(), "application/vnd.apple.mpegurl")
    if name.endswith(".m3u8") and name[:-5] in rungs:
        return h.send(200, ladder_rung_playlist(name[:-5]), "application/vnd.apple.mpegurl")
    rung, _, number = name[:-3].partition("-") if name.endswith(".ts") else ("", "", "")
    if rung not in rungs or not number.isdigit():
        return h.send(404, "no such stream file")
    with open(os.path.join(folder, rung, f"seg{int(number) % LADDER_SEGMENTS}.ts"), "rb") as f:
        return h.send(200, f.read(), "video/mp2t")


# ---------------------------------------------------------------- the camera list

import struct  # noqa: E402  (the camera thumbnails are PNGs made here)


def band_png(rgb):
    """A 160 x 120 PNG: rgb in its 16:9 middle band (rows 15..104), white
    above and below, so a thumbnail drawn from the band alone is all rgb."""
    w, h = 160, 120
    white = b"\x00" + b"\xff\xff\xff" * w
    band = b"\x00" + bytes(rgb) * w
    raw = b"".join(band if 15 <= y < 105 else white for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


@route("/camthumb/")
def camera_thumbnail(h, path, query):
    """/camthumb/<kind>/<rrggbb>.png: "ok" the band picture of that colour,
    "missing" 404, "slow" the picture after 20 s (or ?ms=<n>), "garbage"
    bytes that are no picture, "big" 9 MiB."""
    kind, _, name = path[len("/camthumb/"):].partition("/")
    rgb = bytes.fromhex(name.split(".")[0] or "808080")
    if kind == "missing":
        return h.send(404, "no such thumbnail")
    if kind == "garbage":
        return h.send(200, b"\x5a" * 4000, "image/jpeg")
    if kind == "big":
        return h.send(200, b"\0" * (9 << 20), "image/png")
    if kind == "slow":
        time.sleep(int(query.get("ms", ["20000"])[0]) / 1000)
    return h.send(200, band_png(rgb), "image/png")


def rtspme(code, title, center=None, bearing=None, thumb=None, **more):
    cam = {"source": "rtspme", "camera": code, "id": title, **more}
    if center is not None:
        cam["center"] = center
    if bearing is not None:
        cam["bearing"] = bearing
    if thumb is not None:
        cam["thumbnail"] = thumb
    return cam


def youtube(html, title, center=None, bearing=None, thumb=None):
    cam = rtspme(None, title, center, bearing, thumb)
    del cam["camera"]
    cam.update(source="youtube", html=html)
    return cam


def iframe(vid):
    return f'<iframe width="560" src="https://www.youtube.com/embed/{vid}?autoplay=1" allowfullscreen></iframe>'


def camera_lists(host):
    """The camera-list documents by name. Camera-service codes start with
    "cam", so /embed/ serves their pages; video-site IDs are known videos."""
    t = f"http://{host}/camthumb"
    return {
        # What a user sees: two cameras of the service and one of the site.
        "cams": {"cameras": [
            rtspme("cam00001", "Kyiv, Maidan", [30.5234, 50.4501], 90, f"{t}/ok/ff0000.png"),
            youtube(iframe("embeddable1"), "Lviv, Rynok", ["24.0311", "49.8419"], -90, f"{t}/ok/00ff00.png?sqp=1"),
            rtspme("cam00002", 'Odesa "Port"', [30.7233, 46.4825], 450, f"{t}/ok/0000ff.png"),
        ], "updated": "2024-01-01"},
        # Kept: 0, 6, 7, 10 (4 cameras). Skipped silently: 1, 2, 3. Skipped
        # as bad data: 4, 5, 8, 9. Camera 11 ends the parse, so 12 is left out.
        "odd": {"cameras": [
            rtspme("cam00010", 'Quote " backslash \\ break\nline\u2028sep </script>', [30.5, 50.45], 0),
            {"source": "other", "camera": "cam00019", "id": "Other source"},
            {"camera": "cam00018", "id": "No source"},
            {"source": "rtspme", "id": "No camera"},
            rtspme("../x", "Path in the code"),
            youtube(iframe("javascript:alert(1)"), "Script as the ID"),
            rtspme("cam00012", "Bad longitude", ["abc", "50.1"], "-90"),
            youtube("<p>no player here</p>", "No embed code", [0, 0], 450, f"{t}/ok/ffff00.png?x=1"),
            rtspme("cam00013", {"text": "Title as an object"}),
            rtspme("cam00014", "Center as a text", "30,50"),
            youtube(iframe("noTitle0001"), "Bearing 450", [24.0311, 49.8419], 450),
            rtspme("cam00015", "One-element center", [30.1]),
            rtspme("cam00016", "After the end", [30.2, 50.2]),
        ]},
        # For the thumbnail worker: hand-overs for 0, 2 and 6 only.
        "thumbs": {"cameras": [
            rtspme("cam00020", "Red", [30, 50], 0, f"{t}/ok/ff0000.png"),
            rtspme("cam00021", "Missing", [30, 50], 0, f"{t}/missing/000000.png"),
            youtube(iframe("embeddable1"), "Green", [30, 50], 0, f"{t}/ok/00ff00.png?sqp=abc"),
            rtspme("cam00023", "Garbage", [30, 50], 0, f"{t}/garbage/000000.png"),
            rtspme("cam00024", "Big", [30, 50], 0, f"{t}/big/000000.png"),
            rtspme("cam00025", "No thumbnail", [30, 50], 0),
            rtspme("cam00026", "Blue", [30, 50], 0, f"{t}/ok/0000ff.png"),
        ]},
        "slow": {"cameras": [
            rtspme("cam00030", "Slow", [30, 50], 0, f"{t}/slow/ff0000.png"),
            rtspme("cam00031", "After the slow one", [30, 50], 0, f"{t}/ok/00ff00.png"),
        ]},
        "closing": {"cameras": [
            rtspme("cam00040", "First", [30, 50], 0, f"{t}/ok/ff0000.png"),
            rtspme("cam00041", "Slow", [30, 50], 0, f"{t}/slow/00ff00.png"),
            rtspme("cam00042", "Third", [30, 50], 0, f"{t}/ok/0000ff.png"),
        ]},
        "empty": {"cameras": []},
        "nocameras": {"camera": [rtspme("cam00050", "Wrong member")]},
    }


@route("/ukraine-livecams")
def camera_list(h, path, query):
    return h.send(200, json.dumps(camera_lists(h.headers.get("Host"))["cams"]), "application/json")


@route("/camlist/")
def camera_list_variant(h, path, query):
    """/camlist/<name>/ukraine-livecams: a document of camera_lists, or
    "broken" (cut off in the middle), "notjson" (a web page)."""
    name = path[len("/camlist/"):].split("/")[0]
    lists = camera_lists(h.headers.get("Host"))
    if name == "broken":
        text = json.dumps(lists["cams"])
        return h.send(200, text[: len(text) // 2], "application/json")
    if name == "notjson":
        return h.send(200, "<html><body>cameras</body></html>")
    if name not in lists:
        return h.send(404, "no such camera list")
    return h.send(200, json.dumps(lists[name]), "application/json")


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


@route("/trickle/")
def trickle_bytes(h, path, query):
    """/trickle/<ms>/<n>: n bytes, one every ms: never silent for long, done late."""
    ms, n = (int(x) for x in path[len("/trickle/"):].split("/"))
    h.send_response(200)
    h.send_header("Content-Type", "text/plain")
    h.send_header("Content-Length", str(n))
    h.end_headers()
    h.wfile.flush()
    for _ in range(n):
        time.sleep(ms / 1000)
        h.wfile.write(b"x")
        h.wfile.flush()


BOMBS = {}
BOMBS_LOCK = threading.Lock()


def gzip_of_line_breaks(mib):
    """The gzip stream of mib MiB of line breaks (about 1 KB per MiB), made piecewise."""
    with BOMBS_LOCK:
        if mib not in BOMBS:
            packer = zlib.compressobj(9, zlib.DEFLATED, 31)
            piece = b"\n" * (1 << 20)
            BOMBS[mib] = b"".join(packer.compress(piece) for _ in range(mib)) + packer.flush()
        return BOMBS[mib]


@route("/bomb/")
def bomb(h, path, query):
    """/bomb/<mib>: a small gzip body that inflates to mib MiB of line breaks."""
    return h.send(200, gzip_of_line_breaks(int(path[len("/bomb/"):])), "text/plain", encoding="gzip")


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

def search_entry(host, vid, title=None, label=None, views=None, published=None, thumb="search.png",
                 length=None):
    """A video result as the results page carries it; None leaves a field out.
    The length comes as a spoken label and, when given, as its short form
    ("11:05"); views given as a list come as runs ("123", " watching")."""
    r = {"videoId": vid}
    if thumb:
        r["thumbnail"] = {"thumbnails": [{"url": f"http://{host}/vi/{vid}/{thumb}?sqp=-oaymw&rs=AOn4", "width": 360}]}
    if title is not None:
        r["title"] = {"runs": [{"text": title}], "accessibility": {"accessibilityData": {"label": title + " [x]"}}}
    if label is not None:
        r["lengthText"] = {"accessibility": {"accessibilityData": {"label": label}}}
        if length is not None:
            r["lengthText"]["simpleText"] = length
    if isinstance(views, list):
        r["viewCountText"] = {"runs": [{"text": t} for t in views]}
    elif views is not None:
        r["viewCountText"] = {"simpleText": views}
    if published is not None:
        r["publishedTimeText"] = {"simpleText": published}
    return {"videoRenderer": r}


def forty_results(host):
    """40 videos in page order, with other kinds of entries between them.
    Every fifth is live without a length and counts its viewers in runs,
    every fifth (offset 4) has an empty one; offset 2 carries only the
    spoken length."""
    items = []
    for i in range(40):
        if i % 5 == 0:
            items.append({"shelfRenderer": {"title": {"simpleText": "Shelf [" + str(i) + "]"}}})
        label = {3: None, 4: ""}.get(i % 5, f"{i} minutes, 7 seconds")
        length = None if i % 5 == 2 else f"{i}:07"
        views = [f"{i}", " watching"] if i % 5 == 3 else f"{i},000 views"
        items.append(search_entry(host, f"result{i:05d}", f"Result {i} | Peer channel", label,
                                  views, f"{i} days ago", length=length))
    items.insert(7, {"adSlotRenderer": {"videoId": "advert00001"}})
    return items


def odd_results(host):
    """Entries the parser must survive: missing ids and titles, wrong types,
    quotes and brackets inside texts, ids that are no video ids (addresses,
    paths, wrong lengths) and markup in a title."""
    return [
        {"videoRenderer": {"title": {"runs": [{"text": "No id"}]}}},
        search_entry(host, "noTitle0001", None, "1:00", None, None, thumb=None),
        {"videoRenderer": 5},
        {"videoRenderer": {"videoId": "wrongTypes1", "title": {"runs": "x"}, "lengthText": [],
                           "thumbnail": {"thumbnails": {}}, "viewCountText": {"simpleText": 42}}},
        search_entry(host, "quoteTitle1", 'Vinyl 12" [remastered] ] | side', "3:00", "9 views", "1 year ago"),
        search_entry(host, "badPicture1", "Broken picture", "4:00", thumb="garbage.jpg"),
        "a bare string",
        search_entry(host, "javascript:alert(1)//", "Script address"),
        search_entry(host, "file:///etc/hostname", "Local file"),
        search_entry(host, "/etc/passwd", "Path"),
        search_entry(host, "shortID123", "Ten characters"),
        search_entry(host, "twelveChars1", "Twelve characters"),
        search_entry(host, "with space1", "A blank"),
        search_entry(host, "htmlTitle01", '<b>Bold</b> & <img src="x.png"> <a href="http://x">link</a>', "5:00",
                     thumb=None),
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
    page of about 14 MB, below the limit of a text read), "slow<seconds>" (three results trickled over that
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
        page = results_page(items, pad=12_000_000)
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


# ------------------------------------ failing searches, map tiles (one block)

def tile_png(rgb=(0xD9, 0xE6, 0xCF)):
    """A 256 x 256 PNG of one light colour: a map tile."""
    row = b"\x00" + bytes(rgb) * 256

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 256, 256, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * 256)) + chunk(b"IEND", b""))


@route("/tiles/")
def street_tile(h, path, query):
    """/tiles/<z>/<x>/<y>.png: a street tile."""
    return h.send(200, tile_png(), "image/png")


@route("/imagery/")
def imagery_tile(h, path, query):
    """/imagery/<service>/MapServer/tile/<z>/<y>/<x>: an imagery tile."""
    return h.send(200, tile_png((0x9C, 0xA8, 0x8A)), "image/png")


@route("/failing/results")
def failing_results(h, path, query):
    """A video site whose results page fails as the keyword says:
    "status<code>" answers that status, "garbage" bytes that are no page,
    "zero" a results page without videos, "silent" nothing for 40 s."""
    q = query.get("q", [""])[0]
    if q.startswith("status"):
        code = int(q[len("status"):] or "503")
        return h.send(code, f"status {code}")
    if q == "garbage":
        rng = random.Random(7)
        return h.send(200, bytes(rng.getrandbits(8) for _ in range(50_000)))
    if q == "zero":
        return h.send(200, results_page([{"backgroundPromoRenderer": {
            "title": {"runs": [{"text": "No results found"}]}}}]))
    if q == "silent":
        time.sleep(40)
        h.close_connection = True
        return
    return h.send(404, "no such failure")


# ------------------------------------------------------------------- the harness

@route("/__requests")
def requests(h, path, query):
    with REQUESTS_LOCK:
        return h.send(200, json.dumps(REQUESTS), "application/json")


@route("/__agents")
def request_agents(h, path, query):
    with REQUESTS_LOCK:
        return h.send(200, json.dumps(REQUEST_AGENTS), "application/json")


@route("/__reset")
def reset(h, path, query):
    with REQUESTS_LOCK:
        REQUESTS.clear()
        REQUEST_AGENTS.clear()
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

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass  # a client that gave up (a limit, a deadline, closing)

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
                REQUEST_AGENTS.append([self.path, self.headers.get("User-Agent") or ""])
        query = parse_qs(parts.query)
        try:
            for prefix, handler in ROUTES:
                if parts.path.startswith(prefix):
                    return handler(self, parts.path, query)
            return short_link(self, parts.path, query)
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    global FILES_DIR, NPM_DIR, SEGMENT_SECONDS, STREAM_SECONDS
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", default=None)
    parser.add_argument("--npm", default=None)
    parser.add_argument("--segment-seconds", type=int, choices=range(1, 7), default=2, metavar="1..6")
    parser.add_argument("--stream-seconds", type=int, choices=range(10, 601), default=60, metavar="10..600")
    args = parser.parse_args()
    FILES_DIR = args.files
    NPM_DIR = args.npm
    SEGMENT_SECONDS = args.segment_seconds
    STREAM_SECONDS = args.stream_seconds
    if brotli is None:
        # The tests start it knowing this line: they fail at once, naming the set-up.
        print("MISSING python3-brotli (the Python module brotli)", flush=True)
        return 3
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(f"PORT {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
