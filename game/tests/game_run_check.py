#!/usr/bin/env python3
"""The run path as a newcomer meets it: the game run headless on a level of the game data.

usage: game_run_check.py GAME EXPECTED_EXIT [--expect TEXT]... [--refuse TEXT]... [--once TEXT]... [--times N:TEXT]... [--present TEXT]...
                         [--number-below TEXT<N]... [--number-above TEXT>N]...
                         [--frame-top R,G,B] [--frame-shows R,G,B]... [--frame-lacks R,G,B]...
                         [--frame-region R,G,B@X0,Y0,X1,Y1]... [--frame-size W,H] [--fade-over R,G,B]
                         [--audio-rms-above LEVEL] [--tap-drawn R,G,B@FRAME] [--resolves-nothing WATCH_LIBRARY]
                         [--watch-resolver WATCH_LIBRARY] [--cwd DIR] [--file-written PATH]...
                         [--documents-from DIR] [--frame-colours-above N] [--default-log [--log-lines-at-most N]]
                         [--frame-brighter BOX>BOX@FACTOR]... [--frame-smooth BOX@STEP]...
                         [--frame-mean BOX@R,G,B~STEP]...
                         [--play-span R,G,B@X0,Y0,X1,Y1 --play-sky R,G,B[/R,G,B]... [--play-frames-above N]
                          [--play-shows R,G,B@X0,Y0,X1,Y1]... [--play-lacks R,G,B@X0,Y0,X1,Y1]...
                          [--play-moves FRACTION]
                          [--play-cover-below R,G,B<FRACTION]... [--play-from FRAME]
                          [--after-play-shows R,G,B@X0,Y0,X1,Y1]... [--after-fade-shows R,G,B@X0,Y0,X1,Y1]...
                          [--after-fade-lacks R,G,B@X0,Y0,X1,Y1]... [--before-white-lacks R,G,B@X0,Y0,X1,Y1]...
                          [--play-legible R,G,B@X0,Y0,X1,Y1>RATIO]...
                          [--one-fade] [--fade-into-loading] [--before-play-shows R,G,B@X0,Y0,X1,Y1]...
                          [--before-play-lacks R,G,B@X0,Y0,X1,Y1]... [--before-play-glides R,G,B<STEP]
                          [--before-play-moves FRACTION] [--before-play-frames-above N]
                          [--play-ahead R,G,B]... [--play-behind R,G,B]...
                          [--play-appears R,G,B@X0,Y0,X1,Y1]...] [--repeatable [--repeat-frames LIST]]
                         [--engine-band LO-HI [--engine-rises FACTOR] [--engine-quiet-last SECONDS]
                          [--engine-winds-down N]] [--no-fade-after-silence HZ[,HZ]...]
                         [--frame-at FRAME:shows|lacks:R,G,B@X0,Y0,X1,Y1]... [--frame-still A,B@X0,Y0,X1,Y1[<FRACTION]]...
                         [--no-programs-from STATE]
                         [--while-shown R,G,B@X0,Y0,X1,Y1/shows|lacks/R,G,B@X0,Y0,X1,Y1]...
                         [--coins-as-shown] [--paced] -- GAME_OPTIONS...

A headless run's frames follow a stepped clock, so the game runs them back to back (--unpaced)
unless --paced is given (services that answer in real time) or the audio is checked (SDL's disk
driver writes it in real time): the 30 Hz of a device would only make the checks wait.

With --no-programs-from the game writes its frame times (--frame-times): from the first frame with
the game state STATE on top on (a loading's end), no frame may link a shader program.
Runs GAME with GAME_OPTIONS and checks its exit status (0, 1, 2 or "nonzero"), that each --expect
text appears in its output in the order given, that no --refuse text appears at all, that each
--once text appears exactly once (each --times N:TEXT exactly N times, each --present text anywhere, in any
order, for lines another thread's timing places; an --expect-either "A|B" is an --expect met by either text), and that each --number-below TEXT (--number-above TEXT) is
followed by a whole number below (above) N. With a frame check the game also writes its last frame (--read-back): every pixel of its
top row is the --frame-top colour, each --frame-shows colour covers some pixels and no
--frame-lacks colour any; each --frame-region colour covers some pixels inside its rectangle, given
in fractions of the frame's width and height from the top left (0.3,0.5,0.7,1 is the lower middle);
with --frame-size the frame is exactly W x H pixels.
With --tap-drawn the game first runs to frame FRAME and writes it; the pixels of colour R,G,B in it
are found, and the checked run taps the middle of their bounding box (in window points, which are
the frame's pixels) on frame FRAME: a tap where the thing of that colour is drawn.
With --resolves-nothing the game runs with WATCH_LIBRARY preloaded (game/tests/resolver_watch.c), which
refuses and reports every look-up of a host name and every connection outside loopback; no such
report may appear (--watch-resolver preloads it without that check). --cwd runs the game in DIR (made when missing), and each --file-written PATH
(relative to that folder) must exist after the run.
With --fade-over the game writes every frame (--read-back-each): the top left pixel of each is the
colour under a white overlay of some strength, and over the frames that strength must rise through
values between nought and full to full white and then fall through such values back to nothing.
With --audio-rms-above the game plays through SDL's disk audio driver into a file of the scratch
folder (16-bit stereo), whose root mean square must be above LEVEL (in 16-bit steps; silence is 0).
With --play-span the game writes every frame, and the frames of play are judged: they begin
with the first frame showing the span's colour in its rectangle and end before the first later
frame whose top left pixel is not the --play-sky colour (a fade or a cut away from the race);
--play-sky R,G,B@X reads the top row's pixel at X (a fraction of the width) instead, for a view
whose top left corner a block of the world may cross; --play-sky R,G,B/R,G,B... names the colours
that pixel may have in play (the sky, or the land where the view's top lies below the horizon),
and the white fades after play are judged over whichever of them lies under the white.
There must be more than --play-frames-above of them (default 0); each --play-shows colour covers
some pixels of its rectangle in every one of them and each --play-lacks colour none of its
rectangle in any; with --play-moves at least that fraction of
neighbouring frames of play differ; and no frame of play is covered by a --play-cover-below
colour in that fraction of its pixels or more (a camera inside a block sees nothing else).
With --play-from the frames before frame FRAME (counted from 1) are not searched for the first
frame of play (a menu before the race may show the span's colour too); each --after-play-shows
colour covers some pixels of its rectangle in some frame after the frames of play (the results).
Each --play-legible colour (a figure of the HUD) reads against what lies around it in every frame
of play that shows it in its rectangle, and some frame shows it: every pixel 3 to 5 pixels from the
colour's pixels there (those within 16 steps of it up to 6 pixels on from them count as the
glyphs' too; none
within 2 pixels of one, where the glyphs' edges blend) but a fiftieth has a contrast ratio of at
least RATIO with the colour (the ratio of their relative luminances, each plus 0.05: 1 for the
same light, 21 for white on black).
Each --play-ahead colour is drawn above the top row of the span's colour (the player's car: ahead
of it on the road) in some frame of play, and each --play-behind colour below its bottom row
(behind it, nearer the camera) in some frame of play.
Each --play-appears colour is missing from its rectangle in the first frame of play and covers
some of it in a later one (a part of the HUD that comes during the race, such as a counter).
Each --before-play-shows colour covers a fiftieth of its rectangle in every frame between the last
all-black frame before play (the loading) and play's first frame (the intro), and there is one;
each --before-play-lacks colour covers no pixel of its rectangle in any of them (the sky's blue in
the lower half of the view, where the land lies below the horizon).
With --before-play-moves at least that fraction of neighbouring frames of the intro differ (its
camera moves: a still picture repeats one frame), and with --before-play-frames-above there are
more than N of them.
With --before-play-glides R,G,B<STEP the middle of the rows of that colour (the car) moves by at most
STEP of the frame's height between neighbouring frames of the intro and into play's first frame,
and it moves by more than that from the intro's first frame to play's: the view blends from the
intro into play, where a cut would jump.
After play, until the loading's black, the sky's pixel must turn white and back (the race's fade);
each --after-fade-shows colour covers a fiftieth of its rectangle in every frame back from that
white (the sky's pixel its own colour again: the road stays under the outro and the results), each --after-fade-lacks colour covers no
pixel of its rectangle in any of them (what the outro hides, such as the race's traffic), each
--before-white-lacks colour covers no pixel of its rectangle in any frame from play's first up to
the white's full strength (what must come only as the white clears, such as the results' panel),
and with --one-fade no second white comes.
With --fade-into-loading the race ends under a white fade that leads into the loading's black: the
frames after play up to that black are the race under a white that grows through partial strengths
(three frames or more between a tenth and nine tenths of full) to nine tenths of full or more, never
clearing on the way, and the black comes straight after the whitest of them (no cut from the race).
With --engine-band the game plays through SDL's disk audio driver (44100 Hz) and the engine's
tone is sought between LO and HI Hz (the music lies above): in half-second windows the strongest
frequency of that band and its strength. The engine sounds in the windows whose strength is above
a quarter of the loudest one; with --engine-rises its strongest frequency must rise from the
first of them to at least FACTOR times that, and with --engine-quiet-last the band must be below a
tenth of its loudest strength over the last SECONDS of the audio (the engine has fallen silent);
with --engine-winds-down the last N windows in which the engine can be heard (above a twentieth
of its loudest strength) never rise in pitch by more than a tenth (or 8 Hz, the window's
resolution near an idle): at the race's end the engine winds down.
With --no-fade-after-silence the game plays through SDL's disk audio driver and the music's tones
(HZ, their strengths added in each quarter-second window) are followed over time: what sounds
first after the longest silence of a second or more that comes after them (a pause, and the
loading a quit from it leads to) is the menu's music: from the window after the silence's end
they hold more than half their loudest strength but in the audio's last window. Nothing the
player left, such as the race's music, comes back, however briefly or softly, to fade away or to
fall silent again before the menu's.
With --frame-at the game writes every frame, and frame FRAME (counted from 1) shows (or lacks) the
colour in its rectangle: what one moment of the run looks like, e.g. just before and after a swipe.
With --frame-still frames A and B (counted from 1) are alike, pixel for pixel, in the rectangle,
but for at most FRACTION of its pixels (none without it): what stands there stands still (a
stopped car, under a camera that stopped with it; a car settling on its wheels may shift a few).
With --while-shown the game writes every frame; some frame shows the first colour in its rectangle
(a screen, such as the failure panel), and every such frame shows (or lacks) the second colour in
its rectangle (what the screen holds, or what must not stand beside it).
With --coins-as-shown the coins the race HUD showed picked up ("coins +N") are paid: the main
menu's coins ("Coins N") after the race are those before it and the HUD's added up.
With --frame-colours-above the last frame holds more than N distinct colours (not a flat fill).
With --frame-brighter X0,Y0,X1,Y1>X0,Y0,X1,Y1@FACTOR the last frame's mean brightness (red, green
and blue added) inside the first rectangle is at least FACTOR times that inside the second: a
light's falloff, such as a lamp's floor brighter under it than towards the corners. With
--frame-smooth X0,Y0,X1,Y1@STEP no two neighbouring pixels of the rectangle (across or down)
differ by more than STEP in a channel: a shading without seams or bands. With --frame-mean
X0,Y0,X1,Y1@R,G,B~STEP the mean of each channel inside the rectangle is within STEP of R, G and B:
a shading that keeps its levels, such as a light worked out coarsely that must still read as the
light worked out at every pixel.
Unless --default-log is given the game runs with KOVO_LOG_LEVEL=debug (an explicit one in the
environment wins), so that the checks read its working detail; with it the game logs as a player's
does, and --log-lines-at-most N holds that log to N lines without a blank one.
With --repeatable the game runs twice with the same options and every frame is written (with
--repeat-frames only the frames of LIST, given as to the game's --read-back-frames), the first run
at the device's pace; the two runs must give the same frames, byte for byte, and the same log: the
same lines in the same order on standard error and on standard output, but for the lines that tell
the machine's time or place (REPEAT_MACHINE_LINES) and the lines of the game's other threads
(REPEAT_THREAD_LINES, compared in their own order). The texts are then sought in the standard
error's lines, followed by the standard output's.
Unless the environment names a documents folder (KOVO_DOCUMENTS_DIR), the game keeps its profile
and saves in a fresh one of the scratch folder, so that runs side by side start alike; with
--documents-from that one starts as a copy of DIR (e.g. the documents of a first start).
"""
import array
import gzip
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

# The game's options every run is given: its editor link on a free port of the system's choosing.
FREE_EDITOR_PORT = ['--setting', 'editor_link_port=0']

# The lines of a run that tell the machine's time or place, not the game's: a repeated run may
# differ in them (the frame rate and the time spent, the ports the system gave, the folders of the
# two runs, the addresses of objects).
REPEAT_MACHINE_LINES = re.compile(r'^frame rate: |^\d+ spent |took \d+ s$|^ran \d+ frames in |'
                                  r'listening on 127\.0\.0\.1:\d+|^Caller unregistered 0x')
# The lines the game's other threads write (the profile's save writer), and the lines of online
# calls finished on a worker, which the game thread prints on the first frame after the answer:
# in the order of their thread, which a repeated run keeps, but not in the main thread's.
REPEAT_THREAD_LINES = re.compile(r'^debug: profile: \S+ written |'
                                 r'^debug: profile: the .* failed \(-?\d+ after \d+ sends\)$')


def read_ppm(path):
    with open(path, 'rb') as source:
        data = source.read()
    # Every frame of a run comes gzipped (--read-back-each); the last one (--read-back) plain.
    if path.endswith('.gz'):
        data = gzip.decompress(data)
    magic, size, depth, pixels = data.split(b'\n', 3)
    width, height = (int(v) for v in size.split())
    if magic != b'P6' or depth != b'255' or len(pixels) != width * height * 3:
        raise SystemExit('%s is not the frame the game writes' % path)
    return width, height, pixels


def colour(text):
    return bytes(int(v) for v in text.split(','))


def region(text):
    wanted, _, box = text.partition('@')
    corners = [float(v) for v in box.split(',')]
    if len(corners) != 4 or not (0 <= corners[0] < corners[2] <= 1 and 0 <= corners[1] < corners[3] <= 1):
        raise SystemExit('a frame region is R,G,B@X0,Y0,X1,Y1 in fractions, not %s' % text)
    return colour(wanted), corners


def region_failures(path, regions):
    width, height, pixels = read_ppm(path)
    failures = []
    for wanted, (x0, y0, x1, y1) in regions:
        columns = range(int(x0 * width), max(int(x0 * width) + 1, int(x1 * width)))
        rows = range(int(y0 * height), max(int(y0 * height) + 1, int(y1 * height)))
        found = sum(1 for y in rows for x in columns
                    if pixels[(y * width + x) * 3:(y * width + x) * 3 + 3] == wanted)
        if found == 0:
            failures.append('no pixel of %s in the region %g,%g,%g,%g' % (tuple(wanted), x0, y0, x1, y1))
    return failures


def frame_failures(path, top, shows, lacks):
    width, _, pixels = read_ppm(path)
    counts = {}
    for i in range(0, len(pixels), 3):
        counts[pixels[i:i + 3]] = counts.get(pixels[i:i + 3], 0) + 1
    failures = []
    if top is not None:
        row = [pixels[i:i + 3] for i in range(0, width * 3, 3)]
        if any(pixel != top for pixel in row):
            failures.append('the top row is not all %s' % (tuple(top),))
    for wanted in shows:
        if counts.get(wanted, 0) == 0:
            failures.append('the frame does not show %s' % (tuple(wanted),))
    for unwanted in lacks:
        if counts.get(unwanted, 0) != 0:
            failures.append('the frame shows %s in %d pixels' % (tuple(unwanted), counts[unwanted]))
    return failures


def drawn_box(path, wanted):
    """The bounding box (x0, y0, x1, y1) of the pixels of colour wanted, or None when there are none."""
    width, height, pixels = read_ppm(path)
    xs, ys = [], []
    for y in range(height):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        start = row.find(wanted)
        while start >= 0:
            if start % 3 == 0:
                xs.append(start // 3)
                ys.append(y)
            start = row.find(wanted, start + 1)
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


def white_strength(pixel, under):
    """The strength of a white overlay that turns colour under into pixel, or None when none does."""
    strengths = [(p - u) / (255 - u) for p, u in zip(pixel, under) if u < 250]
    if not strengths or max(strengths) - min(strengths) > 0.04 or min(strengths) < -0.02:
        return None
    return sum(strengths) / len(strengths)


def white_over_any(pixel, unders):
    """The strength of a white overlay over one of the colours unders that gives pixel, or None."""
    for under in unders:
        strength = white_strength(pixel, under)
        if strength is not None:
            return strength
    return None


def fade_failures(folder, under):
    strengths = []
    for name in sorted(os.listdir(folder)):
        _, _, pixels = read_ppm(os.path.join(folder, name))
        strength = white_strength(pixels[0:3], under)
        if strength is not None:
            strengths.append(strength)
    # The white must grow through partial strengths to full, then shrink through them to none.
    phase = 'rise'
    for strength in strengths:
        if phase == 'rise' and 0.1 < strength < 0.9:
            phase = 'top'
        elif phase == 'top' and strength >= 0.95:
            phase = 'fall'
        elif phase == 'fall' and 0.1 < strength < 0.9:
            phase = 'bottom'
        elif phase == 'bottom' and strength <= 0.05:
            return []
    shown = ' '.join('%.2f' % s for s in strengths if s > 0.01)
    return ['the white fade does not grow and shrink over its frames (reached %s; strengths %s)' % (phase, shown)]


def region_shows(width, height, pixels, wanted, box):
    x0, y0, x1, y1 = box
    for y in range(int(y0 * height), max(int(y0 * height) + 1, int(y1 * height))):
        row = pixels[(y * width + int(x0 * width)) * 3:(y * width + max(int(x0 * width) + 1, int(x1 * width))) * 3]
        found = row.find(wanted)
        while found >= 0:
            if found % 3 == 0:
                return True
            found = row.find(wanted, found + 1)
    return False


def colour_share(pixels, wanted):
    """The share of the pixels that are exactly the colour wanted."""
    masks = []
    for channel in range(3):
        table = bytes(1 if value == wanted[channel] else 0 for value in range(256))
        masks.append(int.from_bytes(pixels[channel::3].translate(table), 'little'))
    return bin(masks[0] & masks[1] & masks[2]).count('1') / max(1, len(pixels) // 3)


def run_keeping_frames(game, options, environment, cwd, folder, kept):
    """Runs the game as subprocess.run does, removing from folder each written frame not in kept
    (the frame being written, the newest, is left alone until a later one appears)."""
    with tempfile.TemporaryFile() as log:
        process = subprocess.Popen([game] + options, stdout=log, stderr=subprocess.STDOUT, env=environment, cwd=cwd)
        waited = 0.0
        while process.poll() is None:
            if waited > 600:
                process.kill()
                process.wait()
                raise subprocess.TimeoutExpired([game] + options, 600)
            try:
                process.wait(timeout=0.5)
            except subprocess.TimeoutExpired:
                waited += 0.5
            names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
            for name in names[:-1]:
                match = re.match(r'frame-(\d+)\.ppm\.gz$', name)
                if match and int(match.group(1)) not in kept:
                    os.remove(os.path.join(folder, name))
        log.seek(0)
        return subprocess.CompletedProcess(process.args, process.returncode, log.read())


def while_shown_failures(folder, checks):
    failures = []
    names = sorted(os.listdir(folder))
    for (screen, screen_box), wanted_shown, (wanted, box) in checks:
        shown = [name for name in names if region_shows(*read_ppm(os.path.join(folder, name)), screen, screen_box)]
        wrong = [name for name in shown if region_shows(*read_ppm(os.path.join(folder, name)), wanted, box) != wanted_shown]
        if not shown:
            failures.append('no frame shows %s in %s' % (tuple(screen), screen_box))
        elif wrong:
            failures.append('%d of the %d frames showing %s in %s %s %s in %s, the first %s' %
                            (len(wrong), len(shown), tuple(screen), screen_box, 'show no' if wanted_shown else 'show',
                             tuple(wanted), box, wrong[0]))
        else:
            print('while shown: %d frames show %s in %s, each %s %s in %s' %
                  (len(shown), tuple(screen), screen_box, 'with' if wanted_shown else 'without', tuple(wanted), box))
    return failures


def coins_as_shown_failures(output):
    """The coins the race HUD showed picked up are those the main menu shows paid after the race."""
    shown = [(m.start(), int(m.group(1))) for m in re.finditer(r'main menu movie: shows "Coins (-?\d+)"', output)]
    raised = [(m.start(), int(m.group(1))) for m in re.finditer(r'race hud movie: coins \+(\d+)', output)]
    if not raised:
        return ['the race HUD showed no coins picked up']
    before = [coins for at, coins in shown if at < raised[0][0]]
    after = [coins for at, coins in shown if at > raised[-1][0]]
    if not before or not after:
        return ['the main menu shows no coins %s the race' % ('before' if not before else 'after')]
    picked = sum(coins for _, coins in raised)
    if after[0] != before[-1] + picked:
        return ['the main menu shows %d coins after the race, not the %d before and the %d the HUD showed picked up'
                % (after[0], before[-1], picked)]
    return []


def frame_number(name):
    """The frame a file of --read-back-each holds (the first frame is 1)."""
    return int(re.match(r'frame-(\d+)\.ppm\.gz$', name).group(1))


def frame_at_failures(folder, checks):
    failures = []
    for at, wanted_shown, (wanted, box) in checks:
        path = os.path.join(folder, 'frame-%06d.ppm.gz' % at)
        if not os.path.exists(path):
            failures.append('the game wrote no frame %d' % at)
            continue
        if region_shows(*read_ppm(path), wanted, box) != wanted_shown:
            failures.append('frame %d %s %s in %s' % (at, 'shows no' if wanted_shown else 'shows', tuple(wanted), box))
    return failures


def frame_still_failures(folder, checks):
    failures = []
    for first, second, box, allowed in checks:
        crops = []
        for at in (first, second):
            path = os.path.join(folder, 'frame-%06d.ppm.gz' % at)
            if not os.path.exists(path):
                failures.append('the game wrote no frame %d' % at)
                break
            width, height, pixels = read_ppm(path)
            x0, x1 = int(box[0] * width), max(int(box[0] * width) + 1, int(box[2] * width))
            rows = range(int(box[1] * height), max(int(box[1] * height) + 1, int(box[3] * height)))
            crops.append(b''.join(pixels[(y * width + x0) * 3:(y * width + x1) * 3] for y in rows))
        if len(crops) == 2:
            changed = sum(1 for i in range(0, len(crops[0]), 3) if crops[0][i:i + 3] != crops[1][i:i + 3])
            if changed > allowed * (len(crops[0]) // 3):
                failures.append('frames %d and %d differ in %d of the %d pixels of %s' %
                                (first, second, changed, len(crops[0]) // 3, box))
    return failures


def colour_rows(width, pixels, wanted):
    """The first and the last row holding the colour wanted, or None."""
    first = pixels.find(wanted)
    while first >= 0 and first % 3:
        first = pixels.find(wanted, first + 1)
    if first < 0:
        return None
    last = pixels.rfind(wanted)
    while last % 3:
        last = pixels.rfind(wanted, 0, last + 2)
    return first // 3 // width, last // 3 // width


def placed_failures(play, span, ahead, behind):
    """The --play-ahead and --play-behind colours, each against the span's colour in one frame."""
    failures = []
    for wanted, want_ahead in [(c, True) for c in ahead] + [(c, False) for c in behind]:
        placed = None
        for name, width, height, pixels in play:
            car, other = colour_rows(width, pixels, span[0]), colour_rows(width, pixels, wanted)
            if car is not None and other is not None and (other[0] < car[0] if want_ahead else other[1] > car[1]):
                placed = name
                break
        where = 'ahead of' if want_ahead else 'behind'
        if placed is None:
            failures.append('no frame of play shows %s %s %s' % (tuple(wanted), where, tuple(span[0])))
        else:
            print('play: %s shows %s %s %s' % (placed, tuple(wanted), where, tuple(span[0])))
    return failures


def box_of(text):
    corners = [float(v) for v in text.split(',')]
    if len(corners) != 4 or not (0 <= corners[0] < corners[2] <= 1 and 0 <= corners[1] < corners[3] <= 1):
        raise SystemExit('a frame rectangle is X0,Y0,X1,Y1 in fractions, not %s' % text)
    return corners


def box_pixels(width, height, box):
    """The (columns, rows) ranges of a rectangle given in fractions of the frame."""
    x0, y0, x1, y1 = box
    return (range(int(x0 * width), max(int(x0 * width) + 1, int(x1 * width))),
            range(int(y0 * height), max(int(y0 * height) + 1, int(y1 * height))))


def mean_brightness(width, height, pixels, box):
    columns, rows = box_pixels(width, height, box)
    total = 0
    for y in rows:
        row = pixels[(y * width + columns[0]) * 3:(y * width + columns[-1] + 1) * 3]
        total += sum(row)
    return total / (len(rows) * len(columns))


def brighter_failures(path, checks):
    width, height, pixels = read_ppm(path)
    failures = []
    for bright, dim, factor in checks:
        lit, dark = mean_brightness(width, height, pixels, bright), mean_brightness(width, height, pixels, dim)
        if lit < factor * dark:
            failures.append('the rectangle %s reads %.1f, not %g times the %.1f of %s' %
                            (','.join('%g' % v for v in bright), lit, factor, dark, ','.join('%g' % v for v in dim)))
    return failures


def mean_failures(path, checks):
    width, height, pixels = read_ppm(path)
    failures = []
    for box, wanted, step in checks:
        columns, rows = box_pixels(width, height, box)
        sums = [0, 0, 0]
        for y in rows:
            for x in columns:
                for channel in range(3):
                    sums[channel] += pixels[(y * width + x) * 3 + channel]
        means = [total / (len(rows) * len(columns)) for total in sums]
        if any(abs(mean - level) > step for mean, level in zip(means, wanted)):
            failures.append('the rectangle %s reads %s on average, not within %g of %s' %
                            (','.join('%g' % v for v in box), ','.join('%.1f' % v for v in means), step,
                             ','.join('%d' % v for v in wanted)))
    return failures


def smooth_failures(path, checks):
    width, height, pixels = read_ppm(path)
    failures = []
    for box, step in checks:
        columns, rows = box_pixels(width, height, box)
        worst, at = 0, None
        for y in rows:
            for x in columns:
                here = pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
                for nx, ny in ((x + 1, y), (x, y + 1)):
                    if nx in columns and ny in rows:
                        there = pixels[(ny * width + nx) * 3:(ny * width + nx) * 3 + 3]
                        jump = max(abs(a - b) for a, b in zip(here, there))
                        if jump > worst:
                            worst, at = jump, (x, y)
        if worst > step:
            failures.append('neighbouring pixels at %d,%d differ by %d, more than %d' % (at + (worst, step)))
    return failures


def region_share(width, height, pixels, wanted, box):
    """The share of the rectangle's pixels that are exactly the colour wanted."""
    x0, y0, x1, y1 = box
    columns = (int(x0 * width), max(int(x0 * width) + 1, int(x1 * width)))
    rows = range(int(y0 * height), max(int(y0 * height) + 1, int(y1 * height)))
    found = 0
    for y in rows:
        row = pixels[(y * width + columns[0]) * 3:(y * width + columns[1]) * 3]
        found += sum(1 for i in range(0, len(row), 3) if row[i:i + 3] == wanted)
    return found / max(1, len(rows) * (columns[1] - columns[0]))


# A colour that stands for a part of the scene (the road) covers at least this share of its rectangle.
SCENE_SHARE = 0.02


def after_fade_failures(folder, names, sky, sky_at, after_fade_shows, one_fade, after_fade_lacks=(),
                        before_white_lacks=()):
    """The frames after play until the loading's black: the sky's pixel turns white once and back
    (with one_fade: no second white after it), and in each frame back from white every
    after_fade_shows colour covers SCENE_SHARE of its rectangle at least and no after_fade_lacks
    colour any pixel of its rectangle; no before_white_lacks colour covers a pixel of its rectangle
    in a frame before the white's full strength."""
    peaked, cleared, second, back = False, False, None, []
    early = []
    for name in names:
        width, height, pixels = read_ppm(os.path.join(folder, name))
        pixel = pixels[sky_at * 3:sky_at * 3 + 3]
        if pixel == b'\x00\x00\x00':
            break
        strength = white_over_any(pixel, sky)
        if not peaked and before_white_lacks:
            early.append((name, width, height, pixels))
        if strength is None:
            continue
        if strength >= 0.9:
            peaked = True
        if cleared and strength > 0.1 and second is None:
            second = name
        if peaked and strength <= 0.02:
            cleared = True
            # The scene's own colours are judged where no trace of the white lies over it.
            if pixel in sky:
                back.append((name, width, height, pixels))
    print('after the fade: %d frames back from white' % len(back))
    failures = []
    if not back:
        return ['the frames after play do not turn white and back']
    if one_fade and second is not None:
        failures.append('a second white comes after the fade, in %s' % second)
    failures += before_white_failures(early, before_white_lacks, 'before the white')
    for wanted, box in after_fade_shows:
        missing = [name for name, width, height, pixels in back
                   if region_share(width, height, pixels, wanted, box) < SCENE_SHARE]
        if missing:
            failures.append('%d frames after the fade show too little of %s in %s, the first %s' %
                            (len(missing), tuple(wanted), box, missing[0]))
    for unwanted, box in after_fade_lacks:
        showing = [name for name, width, height, pixels in back if region_shows(width, height, pixels, unwanted, box)]
        if showing:
            failures.append('%d frames after the fade show %s in %s, the first %s' %
                            (len(showing), tuple(unwanted), box, showing[0]))
    return failures


def fade_into_loading_failures(folder, names, sky, sky_at):
    """The frames after play until the loading's black: a white over the sky that only grows, through
    partial strengths to nearly full, the black right after its whitest frame."""
    strengths = []
    for name in names:
        _, _, pixels = read_ppm(os.path.join(folder, name))
        pixel = pixels[sky_at * 3:sky_at * 3 + 3]
        if pixel == b'\x00\x00\x00':
            break
        strength = white_over_any(pixel, sky)
        if strength is None:
            return ['%s after play is neither the race nor the race under white (%s)' % (name, tuple(pixel))]
        strengths.append((name, strength))
    else:
        return ['no loading black comes after play']
    print('fade into the loading: %s' % ' '.join('%.2f' % s for _, s in strengths))
    failures = []
    partial = [s for _, s in strengths if 0.1 < s < 0.9]
    if len(partial) < 3:
        failures.append('the white reaches the loading through %d partial frames, not three or more' % len(partial))
    if not strengths or strengths[-1][1] < 0.9:
        failures.append('the loading\'s black cuts in before the white is full (%s)' %
                        ('%.2f' % strengths[-1][1] if strengths else 'straight after play'))
    for (_, a), (name, b) in zip(strengths, strengths[1:]):
        if b < a - 0.02:
            failures.append('the white clears on its way to the loading, in %s (%.2f after %.2f)' % (name, b, a))
            break
    return failures


def before_white_failures(frames, before_white_lacks, when):
    failures = []
    for unwanted, box in before_white_lacks:
        showing = [name for name, width, height, pixels in frames if region_shows(width, height, pixels, unwanted, box)]
        if showing:
            failures.append('%d frames %s show %s in %s, the first %s' % (len(showing), when, tuple(unwanted), box,
                                                                          showing[0]))
    return failures


def glide_failures(frames, wanted, step):
    """The middle row of the colour wanted, as a share of the height, in each frame that shows it:
    no neighbouring two more than step apart, the first and the last more than step apart."""
    middles = []
    for name, width, height, pixels in frames:
        rows = colour_rows(width, pixels, wanted)
        if rows is not None:
            middles.append((name, (rows[0] + rows[1]) / 2.0 / height))
    if len(middles) < 2:
        return ['%s shows in %d frames of the intro and play\'s first, not two or more' % (tuple(wanted), len(middles))]
    print('glide: %s from %.2f to %.2f of the height over %d frames' % (tuple(wanted), middles[0][1], middles[-1][1],
                                                                       len(middles)))
    failures = []
    for (before, a), (name, b) in zip(middles, middles[1:]):
        if abs(b - a) > step:
            failures.append('%s jumps from %.2f to %.2f of the height between %s and %s' % (tuple(wanted), a, b, before, name))
            break
    if abs(middles[-1][1] - middles[0][1]) <= step:
        failures.append('%s stays within %g of the height from the intro into play' % (tuple(wanted), step))
    return failures


# How far (in steps of a channel) a glyph's pixel may lie from its colour.
GLYPH_STEPS = 16
# How far (in pixels) a glyph's stroke reaches from its pixels of the colour itself.
GLYPH_REACH = 6
# The share of the pixels around a figure that may read badly (the tips of its glyphs blend further).
BLEND_SHARE = 0.02


def luminance(pixel):
    """The relative luminance of an sRGB colour."""
    def linear(value):
        value /= 255.0
        return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(v) for v in pixel)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def legibility(width, height, pixels, wanted, box):
    """None when the frame shows no pixel of colour wanted in the box; else the contrast ratios of
    the pixels around them (3 to 5 pixels away, none within 2 of one) with that colour."""
    x0, y0, x1, y1 = box
    left, top = int(x0 * width), int(y0 * height)
    right, bottom = max(left + 1, int(x1 * width)), max(top + 1, int(y1 * height))
    # The glyphs' pixels: those of the colour itself, and around them (the glyphs' strokes are
    # drawn at fractions of a pixel) those within a few steps of it. A glyph across the box's edge
    # is whole: the colour's pixels are sought a little beyond it.
    columns = (max(0, left - 8), min(width, right + 8))
    seeds = set()
    for y in range(max(0, top - 8), min(height, bottom + 8)):
        start = (y * width + columns[0]) * 3
        row = pixels[start:(y * width + columns[1]) * 3]
        found = row.find(wanted)
        while found >= 0:
            if found % 3 == 0:
                seeds.add((columns[0] + found // 3, y))
            found = row.find(wanted, found + 1)
    if not any(left <= x < right and top <= y < bottom for x, y in seeds):
        return None
    figure = set(seeds)
    frontier = seeds
    for _ in range(GLYPH_REACH):
        grown = set()
        for x, y in frontier:
            for point in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
                if point in figure or not (0 <= point[0] < width and 0 <= point[1] < height):
                    continue
                pixel = pixels[(point[1] * width + point[0]) * 3:(point[1] * width + point[0]) * 3 + 3]
                if max(abs(a - b) for a, b in zip(pixel, wanted)) <= GLYPH_STEPS:
                    grown.add(point)
        figure |= grown
        frontier = grown
    near = {(x + dx, y + dy) for x, y in figure for dx in range(-2, 3) for dy in range(-2, 3)}
    around = set()
    for x, y in figure:
        if not (left <= x < right and top <= y < bottom):
            continue
        for dx, dy in ((3, 0), (-3, 0), (0, 3), (0, -3), (5, 0), (-5, 0), (0, 5), (0, -5), (3, 3), (-3, 3), (3, -3),
                       (-3, -3)):
            point = (x + dx, y + dy)
            if point not in near and 0 <= point[0] < width and 0 <= point[1] < height:
                around.add(point)
    light = luminance(wanted) + 0.05
    cache = {}
    ratios = []
    for x, y in around:
        pixel = pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
        if pixel not in cache:
            other = luminance(pixel) + 0.05
            cache[pixel] = max(light, other) / min(light, other)
        ratios.append(cache[pixel])
    return ratios


def legible_failures(play, legible):
    failures = []
    for wanted, box, ratio in legible:
        shown = 0
        worst = None
        for name, width, height, pixels in play:
            ratios = legibility(width, height, pixels, wanted, box)
            if ratios is None:
                continue
            shown += 1
            low = sum(1 for r in ratios if r < ratio)
            if low > BLEND_SHARE * len(ratios) and (worst is None or low > worst[0]):
                worst = (low, len(ratios), min(ratios), name)
        if shown == 0:
            failures.append('no frame of play shows %s in %s' % (tuple(wanted), box))
        elif worst is not None:
            failures.append('%s in %s reads badly: in %s %d of %d pixels around it have a contrast below %g (down to %.2f)'
                            % (tuple(wanted), box, worst[3], worst[0], worst[1], ratio, worst[2]))
        else:
            print('play: %s in %s reads with a contrast of %g or more in all %d frames that show it'
                  % (tuple(wanted), box, ratio, shown))
    return failures


def play_failures(folder, span, sky, at_least, shows, lacks, moves, covers, play_from=1, after_shows=(),
                  ahead=(), behind=(), after_fade_shows=(), one_fade=False, before_shows=(), appears=(),
                  after_fade_lacks=(), glides=(), legible=(), before_moves=None, before_at_least=None,
                  before_white_lacks=(), fade_into_loading=False, before_lacks=()):
    names = sorted(os.listdir(folder))
    play, intro = [], []
    after = len(names)
    sky, sky_x = sky
    sky_at = 0
    for index, name in enumerate(names):
        if not play and frame_number(name) < play_from:
            continue
        width, height, pixels = read_ppm(os.path.join(folder, name))
        sky_at = min(width - 1, int(sky_x * width))
        if not play:
            if region_shows(width, height, pixels, span[0], span[1]):
                play.append((name, width, height, pixels))
            elif pixels.count(0) == len(pixels):
                intro = []  # the loading's black: the intro comes after it
            else:
                intro.append((name, width, height, pixels))
        elif pixels[sky_at * 3:sky_at * 3 + 3] in sky:
            play.append((name, width, height, pixels))
        else:
            after = index
            break
    failures = []
    if (before_shows or before_lacks) and not intro:
        failures.append('no frame between the loading and play (no intro)')
    for wanted, box in before_shows:
        missing = [name for name, width, height, pixels in intro
                   if region_share(width, height, pixels, wanted, box) < SCENE_SHARE]
        if missing:
            failures.append('%d of %d frames before play show too little of %s in %s, the first %s' %
                            (len(missing), len(intro), tuple(wanted), box, missing[0]))
    for unwanted, box in before_lacks:
        showing = [name for name, width, height, pixels in intro if region_shows(width, height, pixels, unwanted, box)]
        if showing:
            failures.append('%d of %d frames before play show %s in %s, the first %s' %
                            (len(showing), len(intro), tuple(unwanted), box, showing[0]))
    for wanted, step in glides:
        failures += glide_failures(intro + play[:1], wanted, step)
    if before_at_least is not None and len(intro) <= before_at_least:
        failures.append('the intro shows in %d frames, not more than %d' % (len(intro), before_at_least))
    if before_moves is not None:
        changed = sum(1 for a, b in zip(intro, intro[1:]) if a[3] != b[3])
        print('intro: %d frames, %d of %d neighbouring frames differ' % (len(intro), changed, max(0, len(intro) - 1)))
        if len(intro) < 2 or changed < before_moves * (len(intro) - 1):
            failures.append('only %d of %d neighbouring frames of the intro differ' % (changed, max(0, len(intro) - 1)))
    for wanted, box in after_shows:
        if not play or not any(region_shows(*read_ppm(os.path.join(folder, name)), wanted, box) for name in names[after:]):
            failures.append('no frame after play shows %s in %s' % (tuple(wanted), box))
    failures += legible_failures(play, legible)
    failures += before_white_failures(play, before_white_lacks, 'of play')
    if play and (after_fade_shows or one_fade or after_fade_lacks or before_white_lacks):
        failures += after_fade_failures(folder, names[after:], sky, sky_at, after_fade_shows, one_fade,
                                        after_fade_lacks, before_white_lacks)
    if play and fade_into_loading:
        failures += fade_into_loading_failures(folder, names[after:], sky, sky_at)
    print('play: %d frames%s' % (len(play), ' (%s to %s)' % (play[0][0], play[-1][0]) if play else ''))
    if len(play) <= at_least:
        failures.append('play shows in %d frames, not more than %d' % (len(play), at_least))
    for wanted, box in shows:
        missing = [name for name, width, height, pixels in play if not region_shows(width, height, pixels, wanted, box)]
        if missing:
            failures.append('%d frames of play show no %s in %s, the first %s' % (len(missing), tuple(wanted), box, missing[0]))
    for unwanted, box in lacks:
        showing = [name for name, width, height, pixels in play if region_shows(width, height, pixels, unwanted, box)]
        if showing:
            failures.append('%d frames of play show %s in %s, the first %s' % (len(showing), tuple(unwanted), box, showing[0]))
    if moves is not None and len(play) > 1:
        changed = sum(1 for a, b in zip(play, play[1:]) if a[3] != b[3])
        print('play: %d of %d neighbouring frames differ' % (changed, len(play) - 1))
        if changed < moves * (len(play) - 1):
            failures.append('only %d of %d neighbouring frames of play differ' % (changed, len(play) - 1))
    failures += placed_failures(play, span, ahead, behind)
    for wanted, box in appears:
        if not play:
            continue
        if region_shows(*play[0][1:], wanted, box):
            failures.append('the first frame of play, %s, already shows %s in %s' % (play[0][0], tuple(wanted), box))
            continue
        shown = next((name for name, width, height, pixels in play[1:] if region_shows(width, height, pixels, wanted, box)),
                     None)
        if shown is None:
            failures.append('no frame of play comes to show %s in %s' % (tuple(wanted), box))
        else:
            print('play: %s shows %s in %s, which the first frame of play lacks' % (shown, tuple(wanted), box))
    for wanted, limit in covers:
        worst = max(((colour_share(pixels, wanted), name) for name, _, _, pixels in play), default=(0.0, ''))
        if worst[0] >= limit:
            failures.append('%s covers %.0f%% of %s' % (tuple(wanted), worst[0] * 100, worst[1]))
    return failures


def repeat_failures(first, second):
    a, b = sorted(os.listdir(first)), sorted(os.listdir(second))
    if a != b:
        return ['the two runs wrote different frames (%d and %d)' % (len(a), len(b))]
    differing = []
    for name in a:
        with open(os.path.join(first, name), 'rb') as one, open(os.path.join(second, name), 'rb') as other:
            if one.read() != other.read():
                differing.append(name)
    print('repeat: %d frames, %d differ' % (len(a), len(differing)))
    if not a:
        return ['the runs wrote no frames']
    if differing:
        return ['%d of %d frames differ between two runs, the first %s' % (len(differing), len(a), differing[0])]
    return []


def repeat_line_failures(first, second, folders):
    """The differences of two runs' logs (a stream's text each, standard error and output)."""
    def kept(text, folder):
        text = text.replace(folder, 'DOCUMENTS')
        lines = [line for line in text.splitlines() if not REPEAT_MACHINE_LINES.search(line)]
        return ([line for line in lines if not REPEAT_THREAD_LINES.search(line)],
                [line for line in lines if REPEAT_THREAD_LINES.search(line)])
    failures = []
    for stream, one, other in zip(('standard error', 'standard output'), first, second):
        for part, a, b in zip(('', ' (other threads)'), kept(one, folders[0]), kept(other, folders[1])):
            if a == b:
                continue
            at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
            failures.append('the two runs\' %s%s differ at line %d of %d and %d: %r and %r' %
                            (stream, part, at + 1, len(a), len(b), a[at] if at < len(a) else '(end)',
                             b[at] if at < len(b) else '(end)'))
    print('repeat: the logs compared, %d differences' % len(failures))
    return failures


AUDIO_RATE = 44100
DECIMATION = 16
WINDOW_SECONDS = 0.5


def audio_mono(path):
    """The disk audio as mono floats at AUDIO_RATE / DECIMATION (each value the mean of its frames)."""
    samples = array.array('h')
    with open(path, 'rb') as source:
        samples.frombytes(source.read())
    if sys.byteorder != 'little':
        samples.byteswap()
    group = 2 * DECIMATION
    return [sum(samples[i:i + group]) / group for i in range(0, len(samples) - group + 1, group)]


def tone_strength(values, rate, frequency):
    """The strength of one frequency in a block of values (Goertzel's recurrence)."""
    coefficient = 2 * math.cos(2 * math.pi * frequency / rate)
    s1 = s2 = 0.0
    for v in values:
        s1, s2 = v + coefficient * s1 - s2, s1
    return math.sqrt(max(s1 * s1 + s2 * s2 - coefficient * s1 * s2, 0.0)) / max(1, len(values))


def band_peak(values, rate, lo, hi):
    """The strongest frequency between lo and hi Hz (2 Hz steps) of a Hann-windowed block, and its strength."""
    n = len(values)
    windowed = [v * (0.5 - 0.5 * math.cos(2 * math.pi * k / (n - 1))) for k, v in enumerate(values)]
    return max([(0.0, 0)] + [(tone_strength(windowed, rate, frequency), frequency) for frequency in range(lo, hi + 1, 2)])


def engine_failures(path, band, rises, quiet_last, winds_down=None):
    if not os.path.exists(path):
        return ['the game wrote no audio']
    values = audio_mono(path)
    rate = AUDIO_RATE / DECIMATION
    size = int(WINDOW_SECONDS * rate)
    windows = [band_peak(values[i:i + size], rate, band[0], band[1]) for i in range(0, len(values) - size + 1, size)]
    if not windows:
        return ['the audio is shorter than one window']
    loudest = max(strength for strength, _ in windows)
    print('engine: %s' % ' '.join('%d:%.0f' % (frequency, strength) for strength, frequency in windows))
    sounding = [frequency for strength, frequency in windows if strength > loudest / 4]
    failures = []
    if rises is not None:
        if not sounding or max(sounding) < rises * sounding[0]:
            failures.append('the engine tone does not rise from %s Hz to %g times that (it reaches %s Hz)' %
                            (sounding[0] if sounding else '-', rises, max(sounding) if sounding else '-'))
    if quiet_last is not None:
        last = windows[-max(1, int(quiet_last / WINDOW_SECONDS)):]
        if any(strength >= loudest / 10 for strength, _ in last):
            failures.append('the engine still sounds in the last %g s' % quiet_last)
    if winds_down is not None:
        heard = [frequency for strength, frequency in windows if strength > loudest / 20][-winds_down:]
        # A rise within a tenth, or within the half-second window's main lobe (4 Hz each side) at an
        # idling engine near the band's floor, is the window's resolution, not a climb.
        if len(heard) < winds_down or any(later > max(1.1 * earlier, earlier + 8)
                                          for earlier, later in zip(heard, heard[1:])):
            failures.append('the engine does not wind down at the end: its last tones are %s Hz' % heard)
    return failures


def no_fade_failures(path, tones):
    if not os.path.exists(path):
        return ['the game wrote no audio']
    values = audio_mono(path)
    rate = AUDIO_RATE / DECIMATION
    size = int(0.25 * rate)
    blocks = [values[i:i + size] for i in range(0, len(values) - size + 1, size)]
    # The tones summed: a window across the music's change from one tone to the next holds each half.
    music = [sum(tone_strength(block, rate, tone) for tone in tones) for block in blocks]
    silent = [not any(block) for block in blocks]
    print('music: %s' % ' '.join('%.0f' % strength for strength in music))
    loudest = max(music, default=0.0)
    if loudest <= 0:
        return ['the music never sounds']
    first_heard = next(i for i, strength in enumerate(music) if strength > loudest / 2)
    # The longest silence of four quarter-seconds or more after the music was first heard (the
    # last of equals): the pause and the loading after it, not a shorter one a leftover's fade
    # may leave before the menu's music.
    pause_start, pause_end, i = None, None, first_heard
    while i < len(blocks):
        end = i
        while end < len(blocks) and silent[end]:
            end += 1
        if end - i >= 4 and (pause_end is None or end - i >= pause_end - pause_start):
            pause_start, pause_end = i, end
        i = end + 1
    if pause_end is None:
        return ['no second of silence follows the music']
    # Whatever sounds first after it, however soft or short, is what the player hears come back.
    back = pause_end
    if back + 1 >= len(music) - 1:
        return ['the music does not sound again after the silence at %.2f s' % (pause_end * 0.25)]
    fallen = [i for i in range(back + 1, len(music) - 1) if music[i] < loudest / 2]
    if fallen:
        return ['what sounds at %.2f s after the silence falls away at %.2f s (something the player left came back)' %
                (back * 0.25, fallen[0] * 0.25)]
    print('no fade: silent to %.2f s, the music back at %.2f s and held' % (pause_end * 0.25, back * 0.25))
    return []


def number_failures(output, text, above=False):
    prefix, _, limit = text.rpartition('>' if above else '<')
    found = re.search(re.escape(prefix) + r'(\d+)', output)
    if found is None:
        return ['missing a number after %r' % prefix]
    if above and int(found.group(1)) <= int(limit):
        return ['%r is followed by %s, not a number above %s' % (prefix, found.group(1), limit)]
    if not above and int(found.group(1)) >= int(limit):
        return ['%r is followed by %s, not a number below %s' % (prefix, found.group(1), limit)]
    return []


def program_failures(path, state):
    """Frames that linked shader programs from the first frame with state on top on."""
    if not os.path.exists(path):
        return ['the game wrote no frame times']
    failures, reached = [], False
    with open(path) as lines:
        for line in lines:
            fields = line.split()
            reached = reached or fields[3] == state
            if reached and int(fields[7]) > 0:
                failures.append('frame %s (%s on top) linked %s shader programs' % (fields[0], fields[3], fields[7]))
    if not reached:
        failures.append('%s was never on top' % state)
    return failures


def audio_failures(path, level):
    if not os.path.exists(path):
        return ['the game wrote no audio']
    samples = array.array('h')
    with open(path, 'rb') as source:
        samples.frombytes(source.read())
    if sys.byteorder != 'little':
        samples.byteswap()
    if not samples:
        return ['the audio file is empty']
    rms = math.sqrt(sum(float(v) * v for v in samples) / len(samples))
    print('audio: %d frames, rms %.1f' % (len(samples) // 2, rms))
    if rms <= level:
        return ['the audio is silent: rms %.1f, not above %g' % (rms, level)]
    return []


def main(argv):
    if len(argv) < 3 or '--' not in argv:
        print(__doc__, file=sys.stderr)
        return 2
    game, expected_exit = argv[1], argv[2]
    split = argv.index('--')
    checks, options = argv[3:split], argv[split + 1:]
    # The editor link listens on a free port: another game on the machine may hold its usual one.
    options = FREE_EDITOR_PORT + options
    expects, refuses, shows, lacks, regions, top = [], [], [], [], [], None
    onces, numbers, fade_under, audio_level = [], [], None, None
    size, tap, watch, cwd, written, documents_from, watch_only = None, None, None, None, [], None, False
    span, sky, at_least, play_shows, moves, covers, repeatable = None, None, 0, [], None, [], False
    play_lacks, play_from, after_play_shows, play_ahead, play_behind, frames_at = [], 1, [], [], [], []
    frames_still = []
    play_legible, while_shown = [], []
    after_fade_shows, one_fade, before_play_shows, play_appears = [], False, [], []
    before_play_lacks = []
    fade_into_loading = False
    after_fade_lacks, before_white_lacks = [], []
    before_play_glides = []
    before_play_moves, before_play_at_least = None, None
    band, rises, quiet_last, winds_down = None, None, None, None
    no_fade_tones = None
    colours_above, default_log, lines_at_most = None, False, None
    brighter, smooth, means = [], [], []
    programs_from = None
    repeat_frames = None
    if '--repeatable' in checks:
        checks = [c for c in checks if c != '--repeatable']
        repeatable = True
    if '--one-fade' in checks:
        checks = [c for c in checks if c != '--one-fade']
        one_fade = True
    if '--fade-into-loading' in checks:
        checks = [c for c in checks if c != '--fade-into-loading']
        fade_into_loading = True
    if '--default-log' in checks:
        checks = [c for c in checks if c != '--default-log']
        default_log = True
    coins_as_shown = '--coins-as-shown' in checks
    checks = [c for c in checks if c != '--coins-as-shown']
    paced = '--paced' in checks
    checks = [c for c in checks if c != '--paced']
    for flag, text in zip(checks[::2], checks[1::2]):
        if flag == '--expect':
            expects.append(text)
        elif flag == '--expect-either':
            expects.append(tuple(text.split('|')))
        elif flag == '--refuse':
            refuses.append(text)
        elif flag == '--frame-top':
            top = colour(text)
        elif flag == '--frame-shows':
            shows.append(colour(text))
        elif flag == '--frame-lacks':
            lacks.append(colour(text))
        elif flag == '--frame-region':
            regions.append(region(text))
        elif flag == '--once':
            onces.append((1, text))
        elif flag == '--times':
            times, _, counted = text.partition(':')
            onces.append((int(times), counted))
        elif flag == '--present':
            onces.append((None, text))
        elif flag == '--frame-colours-above':
            colours_above = int(text)
        elif flag == '--frame-brighter':
            boxes, _, factor = text.partition('@')
            bright, _, dim = boxes.partition('>')
            brighter.append((box_of(bright), box_of(dim), float(factor)))
        elif flag == '--frame-smooth':
            box, _, step = text.partition('@')
            smooth.append((box_of(box), int(step)))
        elif flag == '--frame-mean':
            box, _, rest = text.partition('@')
            wanted, _, step = rest.partition('~')
            means.append((box_of(box), colour(wanted), float(step)))
        elif flag == '--log-lines-at-most':
            lines_at_most = int(text)
        elif flag == '--number-below':
            numbers.append((text, False))
        elif flag == '--number-above':
            numbers.append((text, True))
        elif flag == '--fade-over':
            fade_under = colour(text)
        elif flag == '--audio-rms-above':
            audio_level = float(text)
        elif flag == '--no-fade-after-silence':
            no_fade_tones = [float(v) for v in text.split(',')]
        elif flag == '--frame-size':
            size = tuple(int(v) for v in text.split(','))
        elif flag == '--tap-drawn':
            wanted, _, at = text.partition('@')
            tap = (colour(wanted), int(at))
        elif flag in ('--resolves-nothing', '--watch-resolver'):
            watch = os.path.abspath(text)
            watch_only = flag == '--watch-resolver'
        elif flag == '--repeat-frames':
            repeat_frames = text
        elif flag == '--documents-from':
            documents_from = text
        elif flag == '--cwd':
            cwd = text
        elif flag == '--file-written':
            written.append(text)
        elif flag == '--engine-band':
            band = tuple(int(v) for v in text.split('-'))
        elif flag == '--engine-rises':
            rises = float(text)
        elif flag == '--engine-quiet-last':
            quiet_last = float(text)
        elif flag == '--engine-winds-down':
            winds_down = int(text)
        elif flag == '--play-span':
            span = region(text)
        elif flag == '--play-sky':
            wanted, _, at = text.partition('@')
            sky = (tuple(colour(one) for one in wanted.split('/')), float(at) if at else 0.0)
        elif flag == '--play-frames-above':
            at_least = int(text)
        elif flag == '--play-shows':
            play_shows.append(region(text))
        elif flag == '--play-lacks':
            play_lacks.append(region(text))
        elif flag == '--play-from':
            play_from = int(text)
        elif flag == '--after-play-shows':
            after_play_shows.append(region(text))
        elif flag == '--while-shown':
            shown, kind, other = text.split('/')
            if kind not in ('shows', 'lacks'):
                raise SystemExit('--while-shown is R,G,B@X0,Y0,X1,Y1/shows|lacks/R,G,B@X0,Y0,X1,Y1, not %s' % text)
            while_shown.append((region(shown), kind == 'shows', region(other)))
        elif flag == '--play-legible':
            place, _, ratio = text.rpartition('>')
            play_legible.append(region(place) + (float(ratio),))
        elif flag == '--frame-at':
            at, _, rest = text.partition(':')
            kind, _, wanted = rest.partition(':')
            if kind not in ('shows', 'lacks'):
                raise SystemExit('a frame check is FRAME:shows|lacks:R,G,B@X0,Y0,X1,Y1, not %s' % text)
            frames_at.append((int(at), kind == 'shows', region(wanted)))
        elif flag == '--frame-still':
            pair, _, place = text.partition('@')
            first, _, second = pair.partition(',')
            box, _, allowed = place.partition('<')
            frames_still.append((int(first), int(second), region('0,0,0@' + box)[1], float(allowed or 0)))
        elif flag == '--play-ahead':
            play_ahead.append(colour(text))
        elif flag == '--play-behind':
            play_behind.append(colour(text))
        elif flag == '--play-appears':
            play_appears.append(region(text))
        elif flag == '--before-play-shows':
            before_play_shows.append(region(text))
        elif flag == '--before-play-lacks':
            before_play_lacks.append(region(text))
        elif flag == '--before-play-glides':
            wanted, _, step = text.partition('<')
            before_play_glides.append((colour(wanted), float(step)))
        elif flag == '--before-play-moves':
            before_play_moves = float(text)
        elif flag == '--before-play-frames-above':
            before_play_at_least = int(text)
        elif flag == '--after-fade-shows':
            after_fade_shows.append(region(text))
        elif flag == '--after-fade-lacks':
            after_fade_lacks.append(region(text))
        elif flag == '--before-white-lacks':
            before_white_lacks.append(region(text))
        elif flag == '--no-programs-from':
            programs_from = text
        elif flag == '--play-moves':
            moves = float(text)
        elif flag == '--play-cover-below':
            wanted, _, limit = text.partition('<')
            covers.append((colour(wanted), float(limit)))
        else:
            raise SystemExit('unknown check %s' % flag)
    # Removed at the end of the checks, or when the script ends on an error before them.
    scratch_folder = tempfile.TemporaryDirectory()
    scratch = scratch_folder.name
    frame = os.path.join(scratch, 'frame.ppm')
    checks_frame = (top is not None or shows or lacks or regions or size is not None or colours_above is not None or
                    brighter or smooth or means)
    if checks_frame:
        options = options + ['--read-back', frame]
    frames = os.path.join(scratch, 'frames')
    if span is not None and sky is None:
        raise SystemExit('--play-span needs --play-sky')
    if fade_under is not None or span is not None or repeatable or frames_at or frames_still or while_shown:
        options = options + ['--read-back-each', frames]
        # Reading a frame back costs more than drawing it: only the frames a check reads are written
        # when the checks say which (the frames named, and play from its first frame on).
        if repeatable and repeat_frames is not None:
            options = options + ['--read-back-frames', repeat_frames]
        elif fade_under is None and not repeatable and not while_shown:
            kept = ['%d' % at for at in sorted({at for at, _, _ in frames_at} |
                                               {at for pair in frames_still for at in pair[:2]})]
            if span is not None:
                kept.append('%d-' % play_from)
            options = options + ['--read-back-frames', ','.join(kept)]
    frame_times = os.path.join(scratch, 'frame-times.txt')
    if programs_from is not None:
        options = options + ['--frame-times', frame_times]
    audio = os.path.join(scratch, 'audio.raw')
    environment = dict(os.environ)
    # The cases run side by side on every core: one rasterizer thread of the software renderer per
    # game costs less processor time than one per core, and draws the same pixels.
    environment.setdefault('LP_NUM_THREADS', '1')
    # The checks read the game's working detail too, unless they judge the log a player reads.
    if default_log:
        environment.pop('KOVO_LOG_LEVEL', None)
    else:
        environment.setdefault('KOVO_LOG_LEVEL', 'debug')
    if not environment.get('KOVO_DOCUMENTS_DIR'):
        environment['KOVO_DOCUMENTS_DIR'] = os.path.join(scratch, 'documents')
        if documents_from is not None:
            shutil.copytree(documents_from, environment['KOVO_DOCUMENTS_DIR'])
    if audio_level is not None or band is not None or no_fade_tones is not None:
        environment.update({'SDL_AUDIODRIVER': 'disk', 'SDL_DISKAUDIOFILE': audio})
        paced = True
    if '--headless' in options and not paced:
        options = options + ['--unpaced']
    if watch is not None:
        preload = environment.get('LD_PRELOAD', '')
        environment['LD_PRELOAD'] = watch + (' ' + preload if preload else '')
        # The sanitizer's run-time is then not the first library; that is fine for this run.
        asan = environment.get('ASAN_OPTIONS', '')
        environment['ASAN_OPTIONS'] = (asan + ':' if asan else '') + 'verify_asan_link_order=0'
    if cwd is not None:
        os.makedirs(cwd, exist_ok=True)
    failures = []
    if tap is not None:
        wanted, at = tap
        probe = os.path.join(scratch, 'probe.ppm')
        # The probe writes only the frame it looks at.
        probe_options = []
        skip = False
        for value in options:
            if skip:
                skip = False
            elif value in ('--read-back-each', '--read-back-frames', '--frame-times'):
                skip = True
            else:
                probe_options.append(value)
        probe_environment = environment
        if not environment['KOVO_DOCUMENTS_DIR'].startswith(scratch):
            # A documents folder of the caller's (a fixture's) is the checked run's alone: the
            # probe starts from a copy of it, so that what it saves does not become the run's.
            probe_environment = dict(environment)
            probe_environment['KOVO_DOCUMENTS_DIR'] = os.path.join(scratch, 'probe_documents')
            if os.path.isdir(environment['KOVO_DOCUMENTS_DIR']):
                shutil.copytree(environment['KOVO_DOCUMENTS_DIR'], probe_environment['KOVO_DOCUMENTS_DIR'])
        subprocess.run([game] + probe_options + ['--frames', str(at), '--read-back', probe], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=600, env=probe_environment, cwd=cwd)
        box = drawn_box(probe, wanted) if os.path.exists(probe) else None
        if box is None:
            failures.append('frame %d shows no %s to tap' % (at, tuple(wanted)))
        else:
            x, y = (box[0] + box[2] + 1) / 2.0, (box[1] + box[3] + 1) / 2.0
            print('tapping %s drawn at %d,%d-%d,%d: %g,%g on frame %d' % ((tuple(wanted),) + box + (x, y, at)))
            options = options + ['--touch', '%d:%g,%g-%g,%g' % (at, x, y, x, y)]
        if environment['KOVO_DOCUMENTS_DIR'].startswith(scratch):
            # The checked run starts from the same documents as the probe did (a fresh folder
            # stays fresh: the probe's saves are not the checked run's).
            shutil.rmtree(environment['KOVO_DOCUMENTS_DIR'], ignore_errors=True)
            if documents_from is not None:
                shutil.copytree(documents_from, environment['KOVO_DOCUMENTS_DIR'])
    if repeatable:
        again = os.path.join(scratch, 'again')
        # The first run keeps the device's pace: the frames must not depend on it.
        first_options = [again if value == frames else value for value in options if value != '--unpaced']
        first_environment = dict(environment)
        if not os.environ.get('KOVO_DOCUMENTS_DIR'):
            first_environment['KOVO_DOCUMENTS_DIR'] = os.path.join(scratch, 'documents-again')
            if documents_from is not None:
                shutil.copytree(documents_from, first_environment['KOVO_DOCUMENTS_DIR'])
        first_run = subprocess.run([game] + first_options, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   timeout=900, env=first_environment, cwd=cwd)
    if (frames_at or frames_still) and fade_under is None and span is None and not repeatable and not while_shown:
        # Only the frames named are judged: the others are let go while the game runs.
        run = run_keeping_frames(game, options, environment, cwd, frames, {at for at, _, _ in frames_at} |
                                 {at for pair in frames_still for at in pair[:2]})
    elif repeatable:
        # The two streams apart: each keeps its order from run to run, their interleaving does not.
        run = subprocess.run([game] + options, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=900,
                             env=environment, cwd=cwd)
    else:
        run = subprocess.run([game] + options, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600,
                             env=environment, cwd=cwd)
    output = run.stdout.decode('utf-8', 'replace')
    if repeatable:
        output = run.stderr.decode('utf-8', 'replace') + output
    if watch is not None and not watch_only and 'resolver watch:' in output:
        failures.append('the run looked up a host or connected outside loopback')
    for path in written:
        if not os.path.exists(os.path.join(cwd or '.', path)):
            failures.append('the game wrote no %s' % os.path.join(cwd or '.', path))
    if repeatable:
        if os.path.isdir(frames) and os.path.isdir(again):
            failures += repeat_failures(again, frames)
        else:
            failures.append('the runs wrote no frames')
        streams = lambda done: tuple(text.decode('utf-8', 'replace') for text in (done.stderr, done.stdout))
        failures += repeat_line_failures(streams(first_run), streams(run), (first_environment['KOVO_DOCUMENTS_DIR'],
                                                                             environment['KOVO_DOCUMENTS_DIR']))
    if span is not None:
        if os.path.isdir(frames):
            failures += play_failures(frames, span, sky, at_least, play_shows, play_lacks, moves, covers, play_from,
                                      after_play_shows, play_ahead, play_behind, after_fade_shows, one_fade,
                                      before_play_shows, play_appears, after_fade_lacks, before_play_glides, play_legible,
                                      before_play_moves, before_play_at_least, before_white_lacks, fade_into_loading,
                                      before_play_lacks)
        else:
            failures.append('the game wrote no frames')
    if frames_at:
        failures += frame_at_failures(frames, frames_at)
    if frames_still:
        failures += frame_still_failures(frames, frames_still)
    if while_shown:
        failures += while_shown_failures(frames, while_shown) if os.path.isdir(frames) else ['the game wrote no frames']
    if checks_frame:
        if os.path.exists(frame):
            if size is not None and read_ppm(frame)[:2] != size:
                failures.append('the frame is %d x %d pixels, not %d x %d' % (read_ppm(frame)[:2] + size))
            failures += frame_failures(frame, top, shows, lacks)
            failures += region_failures(frame, regions)
            failures += brighter_failures(frame, brighter)
            failures += smooth_failures(frame, smooth)
            failures += mean_failures(frame, means)
            if colours_above is not None:
                pixels = read_ppm(frame)[2]
                distinct = len(set(pixels[i:i + 3] for i in range(0, len(pixels), 3)))
                if distinct <= colours_above:
                    failures.append('the frame holds %d colours, not more than %d' % (distinct, colours_above))
            os.remove(frame)
        else:
            failures.append('the game wrote no frame')
    if fade_under is not None:
        if os.path.isdir(frames):
            failures += fade_failures(frames, fade_under)
        else:
            failures.append('the game wrote no frames')
    if programs_from is not None:
        failures += program_failures(frame_times, programs_from)
    if audio_level is not None:
        failures += audio_failures(audio, audio_level)
    if band is not None:
        failures += engine_failures(audio, band, rises, quiet_last, winds_down)
    if no_fade_tones is not None:
        failures += no_fade_failures(audio, no_fade_tones)
    scratch_folder.cleanup()
    if expected_exit == 'nonzero':
        if run.returncode == 0:
            failures.append('the game exited 0 where a failure was expected')
    elif run.returncode != int(expected_exit):
        failures.append('the game exited %d, not %s' % (run.returncode, expected_exit))
    position = 0
    for wanted in expects:
        # An --expect-either: the first of its texts to appear there.
        texts = wanted if isinstance(wanted, tuple) else (wanted,)
        places = [(output.find(text, position), text) for text in texts]
        places = [(found, text) for found, text in places if found >= 0]
        if not places:
            where = 'at all' if all(output.find(text) < 0 for text in texts) else 'after the texts before it'
            failures.append('missing %s: %r' % (where, ' or '.join(texts)))
        else:
            found, text = min(places)
            position = found + len(text)
    for text in refuses:
        if text in output:
            failures.append('refused text present: %r' % text)
    for times, text in onces:
        if times is None:
            if text not in output:
                failures.append('missing: %r' % text)
        elif output.count(text) != times:
            failures.append('%r appears %d times, not %s' % (text, output.count(text),
                                                           'once' if times == 1 else '%d times' % times))
    for text, above in numbers:
        failures += number_failures(output, text, above)
    if coins_as_shown:
        failures += coins_as_shown_failures(output)
    if lines_at_most is not None:
        lines = output.splitlines()
        if len(lines) > lines_at_most:
            failures.append('the log has %d lines, not at most %d' % (len(lines), lines_at_most))
        for blank in (line for line in lines if not line.strip()):
            failures.append('the log has a blank line')
            break
    if failures:
        print(output[-20000:])
        for failure in failures:
            print('FAIL: ' + failure)
        return 1
    print('run path checked: the texts in order, the frame, exit %d' % run.returncode)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
