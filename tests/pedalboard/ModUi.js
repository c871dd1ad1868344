// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

/*  mod-ui, the web page of MOD-style pedalboards, started over our LV2 bundles
    and driven in Debian's Chromium as a player drives it: the pedal put on the
    board, its faders dragged, its footswitch pressed. What the page sent to
    the host is kept (the websocket's frames), and anything the page threw.

    The environment says where things are (the test command sets it):
      VO3_MODUI_KIT    the pinned mod-ui and mod-host, with their launcher
      VO3_MODUI_WORK   where the kit's setup.sh unpacked and built them
      VO3_NODE_PATH    puppeteer-core's folder (tests/pedalboard/package.json)
      VO3_JACK_PROBE   the program that measures a JACK client (JackProbeMain.cpp)
*/

const { execFileSync, spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

const puppeteer = require(path.join(process.env.VO3_NODE_PATH || '', 'puppeteer-core'));

const stereoUri = 'https://dezovodvovuda.com/plugins/vo3-eq';
const monoUri = stereoUri + '#mono';
const faderSymbols = ['band100', 'band200', 'band400', 'band800', 'band1600', 'band3200', 'band6400', 'level'];

function freePort() {
    return new Promise((resolve, reject) => {
        const server = net.createServer();
        server.on('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

/** Polls `check` until it gives something, or fails after `timeoutMs` saying `what`. */
async function waitFor(what, check, timeoutMs = 15000) {
    const until = Date.now() + timeoutMs;
    for (;;) {
        const found = await check();
        if (found) return found;
        if (Date.now() > until) throw new Error('timed out waiting for ' + what);
        await sleep(50);
    }
}

class Board {
    /** mod-ui on a free port of the loopback, over the bundles in `lv2Dir`,
        with a state of its own. `env` reaches mod-ui (a real host's port). */
    static async start(lv2Dir, env = {}) {
        const board = new Board();
        board.state = fs.mkdtempSync(path.join(os.tmpdir(), 'vo3-board-'));
        board.port = await freePort();
        board.url = 'http://127.0.0.1:' + board.port;
        const started = execFileSync('sh', [path.join(process.env.VO3_MODUI_KIT, 'start.sh'), process.env.VO3_MODUI_WORK,
                                            String(board.port), lv2Dir, board.state],
                                     { env: { ...process.env, ...env }, encoding: 'utf8' });
        board.pid = parseInt(started.trim().split('\n').pop(), 10);
        return board;
    }

    /** A browser with an empty page `width` × `height`, at `scale` device pixels per CSS pixel. */
    async launch({ width = 1280, height = 800, scale = 1 } = {}) {
        this.browser = await puppeteer.launch({
            executablePath: process.env.VO3_CHROMIUM || '/usr/bin/chromium',
            headless: true,
            args: ['--no-sandbox', '--disable-gpu', '--font-render-hinting=none', `--window-size=${width},${height}`],
        });
        this.page = await this.browser.newPage();
        await this.page.setViewport({ width, height, deviceScaleFactor: scale });

        this.errors = [];
        this.page.on('pageerror', error => this.errors.push('page: ' + error.message));
        this.page.on('console', message => { if (message.type() === 'error') this.errors.push('console: ' + message.text()); });
        this.page.on('requestfailed', request => this.errors.push('request: ' + request.url() + ' ' + request.failure().errorText));
        this.page.on('response', response => { if (response.status() >= 400) this.errors.push('response: ' + response.status() + ' ' + response.url()); });
        return this.page;
    }

    /** The board's page, in a browser as `launch` makes it. */
    async open(size = {}) {
        await this.launch(size);

        this.sent = [];
        const devTools = await this.page.createCDPSession();
        await devTools.send('Network.enable');
        devTools.on('Network.webSocketFrameSent', ({ response }) => this.sent.push(response.payloadData));

        await this.page.goto(this.url, { waitUntil: 'networkidle0' });
        await waitFor('the board to be ready', () => this.page.evaluate(() => !!(window.desktop && desktop.pedalboard)));

        // The first time the board fits itself to what is on it, it waits for the
        // list of plug-ins and half a second more: that wait is over before a test
        // starts, so that no pedal moves under the mouse long after it stood still.
        await this.page.evaluate(() => new Promise(resolve => desktop.pedalboard.data('pedalboardFinishedLoading')(resolve)));
        return this.page;
    }

    /** What the page does with a URL of mod-ui's, from the page, as its own scripts do. */
    async fetchFromPage(url, init) {
        return this.page.evaluate(async (url, init) => {
            const response = await fetch(url, init);
            return { status: response.status, text: await response.text() };
        }, url, init || {});
    }

    /** Puts the plug-in `uri` on the board as `/graph/<instance>`, and waits for its face. */
    async addPedal(uri, instance) {
        const added = await this.fetchFromPage(`/effect/add/graph/${instance}?uri=${encodeURIComponent(uri)}&x=320&y=160`);
        if (added.status !== 200) throw new Error('adding the pedal: ' + added.status + ' ' + added.text);
        return this.waitForPedal(instance);
    }

    async waitForPedal(instance) {
        const selector = this.pedalSelector(instance);
        await this.page.waitForSelector(selector + ' .fader.mod-port', { timeout: 15000 });
        // The faders are set up once their strip has loaded: each then shows a frame.
        await waitFor('the faders to show their frames', () => this.page.$$eval(selector + ' .fader',
            faders => faders.every(fader => fader.style.backgroundPosition !== '')));
        await this.settle();
        return selector;
    }

    /** Waits for the board to stand still: a while after something is put on
        it, it zooms to fit, and until then a pedal may move under the mouse. */
    async settle() {
        let last = '', still = 0;
        await waitFor('the board to stand still', async () => {
            const now = await this.page.evaluate(() => {
                const board = desktop.pedalboard;
                if (board.data('adaptTime') > 0 || board.is(':animated') || $('.mod-pedal').is(':animated'))
                    return 'moving';
                return JSON.stringify([board.data('scale'), $('.mod-pedal').map((i, pedal) => JSON.stringify(pedal.getBoundingClientRect())).get()]);
            });
            still = now !== 'moving' && now === last ? still + 1 : 0;
            last = now;
            return still >= 4;
        });
    }

    /** The pedal on the board: mod-ui's frame, which holds the face our template draws. */
    pedalSelector(instance) { return `.mod-pedal[mod-instance="/graph/${instance}"]`; }
    faceSelector(instance) { return this.pedalSelector(instance) + ' > .mod-pedal'; }

    /** Drags an element of the pedal by `dy` pixels up (down if negative), and
        `dx` to the right, a pixel of height per move. */
    async drag(selector, dy, dx = 0) {
        await this.settle();
        const box = await (await this.page.$(selector)).boundingBox();
        const x = box.x + box.width / 2, y = box.y + box.height / 2;
        await this.page.mouse.move(x, y);
        await this.page.mouse.down();
        await this.page.mouse.move(x + dx, y - dy, { steps: Math.max(1, Math.abs(dy)) });
        await this.page.mouse.up();
    }

    /** The same drag with a finger, on a touch screen. */
    async touchDrag(selector, dy, dx = 0) {
        await this.settle();
        const box = await (await this.page.$(selector)).boundingBox();
        const x = box.x + box.width / 2, y = box.y + box.height / 2;
        const finger = await this.page.touchscreen.touchStart(x, y);
        const steps = Math.max(1, Math.abs(dy));
        for (let step = 1; step <= steps; ++step)
            await finger.move(x + dx * step / steps, y - dy * step / steps);
        await finger.end();
    }

    async tap(selector) {
        await this.settle();
        const box = await (await this.page.$(selector)).boundingBox();
        await this.page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    }

    /** What one pixel of a fader drag moves it by on the board as it is now,
        in dB: a frame of the strip (0.25 dB) for every pixel the cap moves on
        the screen, and at the board's default zoom (one half) it moves half a
        pixel a frame. */
    async dbPerPixel() {
        const scale = await this.page.evaluate(() => desktop.pedalboard.data('scale'));
        return 0.25 * Math.max(1, Math.round(1 / scale));
    }

    /** Drags the board's empty ground as a player pans it, until `selector` is in the middle of the page. */
    async bringToMiddle(selector) {
        await this.settle();
        const box = await (await this.page.$(selector)).boundingBox();
        const { width, height } = this.page.viewport();
        const dx = width / 2 - (box.x + box.width / 2), dy = height / 2 - (box.y + box.height / 2);
        // A point of bare ground from which the drag stays on the page.
        const [x, y] = await this.page.evaluate((width, height, dx, dy) => {
            for (const [x, y] of [[0.15, 0.3], [0.85, 0.3], [0.15, 0.7], [0.85, 0.7], [0.5, 0.25], [0.5, 0.75]]
                     .map(([fx, fy]) => [fx * width, fy * height]))
                if ((ground => ground && desktop.pedalboard[0].contains(ground) && !ground.closest('.mod-pedal'))(document.elementFromPoint(x, y))
                    && x + dx > 0 && x + dx < width && y + dy > 0 && y + dy < height)
                    return [x, y];
            throw new Error('no bare ground to pan the board by');
        }, width, height, dx, dy);
        await this.page.mouse.move(x, y);
        await this.page.mouse.down();
        await this.page.mouse.move(x + dx, y + dy, { steps: 20 });
        await this.page.mouse.up();
        await this.settle();
    }

    async click(selector) {
        await this.settle();
        const box = await (await this.page.$(selector)).boundingBox();
        await this.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    }

    async text(selector) { return this.page.$eval(selector, element => element.textContent.trim()); }
    async classes(selector) { return this.page.$eval(selector, element => [...element.classList]); }

    /** Waits until the page has sent `frame` to the host, and gives the frames since `from`. */
    async waitForSent(frame, from = 0) {
        await waitFor('the page to send "' + frame + '" (sent: ' + this.sent.slice(from).join(' | ') + ')',
                      () => this.sent.slice(from).includes(frame));
    }

    /** What mod-ui's fake host was asked to do: its log's "[fakehost]" lines. */
    hostLog() {
        return fs.readFileSync(path.join(this.state, 'mod-ui.log'), 'utf8').split('\n')
            .filter(line => line.startsWith('[fakehost] ')).map(line => line.slice('[fakehost] '.length));
    }

    /** Shows the pedal at its own size, in the middle, and keeps the board
        from zooming out again to fit what is on it (as mod-ui does while it
        loads a board), until `release`. */
    async focus(instance) {
        const selector = this.pedalSelector(instance);
        await this.settle();
        await this.page.evaluate(selector => {
            const board = desktop.pedalboard, pedal = $(selector), scale = board.data('scale');
            board.data('skipAnimations', true);
            const x = pedal.position().left / scale + pedal.width() / 2, y = pedal.position().top / scale + pedal.height() / 2;
            board.pedalboard('zoomAt', 1, x, y, 0);
        }, selector);
        await this.settle();
        if (await this.page.evaluate(() => desktop.pedalboard.data('scale')) !== 1)
            throw new Error('the board did not stay at its own size');
    }

    async release() { await this.page.evaluate(() => desktop.pedalboard.data('skipAnimations', false)); }

    /** The pedal alone, as a PNG at the page's scale: its face on a transparent
        ground, without the board's shadow and jacks, drawn as a picture (its
        sockets showing, `socket` pixels beyond each side). */
    async capture(instance, file, socket) {
        const selector = this.pedalSelector(instance);
        await this.focus(instance);
        await this.page.evaluate((selector, face) => {
            const style = document.createElement('style');
            style.textContent = `html, body, #pedalboard-dashboard, .pedalboard, #main-menu { background: transparent !important; }
                                 ${selector} > div:first-child { box-shadow: none !important; }
                                 ${selector} .mod-input, ${selector} .mod-output { background: none !important; }
                                 ${selector} .mod-input > :not(.socket), ${selector} .mod-output > :not(.socket) { display: none !important; }`;
            document.head.appendChild(style);
            document.querySelector(face).classList.add('picture');
            window.vo3CaptureStyle = style;
        }, selector, this.faceSelector(instance));
        const face = await (await this.page.$(this.faceSelector(instance))).boundingBox();
        // Within the page as it stands: a capture beyond it resizes the page, and the board zooms to fit.
        const picture = await this.page.screenshot({ path: file || undefined, omitBackground: true, captureBeyondViewport: false,
                                                     clip: { x: face.x - socket, y: face.y, width: face.width + 2 * socket, height: face.height } });
        if (await this.page.evaluate(() => desktop.pedalboard.data('scale')) !== 1)
            throw new Error('the board zoomed while the pedal was captured: ' + await this.page.evaluate(() => desktop.pedalboard.data('scale')));
        await this.page.evaluate(face => {
            window.vo3CaptureStyle.remove();
            document.querySelector(face).classList.remove('picture');
        }, this.faceSelector(instance));
        await this.release();
        return picture;
    }

    async close() {
        if (this.browser) await this.browser.close();
        if (this.pid) try { process.kill(this.pid); } catch (e) { /* already gone */ }
        if (this.state && !process.env.VO3_KEEP_BOARD_STATE) fs.rmSync(this.state, { recursive: true, force: true });
    }
}

/** A real host for the board: mod-host on a JACK server of its own (the dummy
    back end, no sound card), which runs the pedal as the JACK client effect_N. */
class RealHost {
    static async start(lv2Dir) {
        const host = new RealHost();
        host.server = 'vo3-board-' + process.pid;
        host.port = await freePort();
        host.env = { JACK_DEFAULT_SERVER: host.server, JACK_NO_AUDIO_RESERVATION: '1', LV2_PATH: lv2Dir };
        const options = { env: { ...process.env, ...host.env }, stdio: 'ignore' };

        host.jackd = spawn('jackd', ['-n', host.server, '-d', 'dummy', '-r', '48000', '-p', '256'], options);
        execFileSync('jack_wait', ['-w', '-t', '30'], options);

        // It takes one client, mod-ui: it says when it listens, rather than being asked.
        host.modHost = spawn(path.join(process.env.VO3_MODUI_WORK, 'mod-host', 'mod-host'),
                             ['-n', '-v', '-p', String(host.port), '-f', String(host.port + 1)],
                             { ...options, stdio: ['ignore', 'pipe', 'inherit'] });
        let printed = '';
        host.modHost.stdout.on('data', data => { printed += data; });
        await waitFor('mod-host to be ready', () => printed.includes('mod-host ready!'), 30000);

        // What mod-ui needs to drive it rather than its fake host.
        host.boardEnv = { ...host.env, MOD_DEV_HOST: '0', MOD_DEVICE_HOST_PORT: String(host.port) };
        return host;
    }

    /** The gain at 800 Hz, in dB, of a sine played into `sendTo` and recorded from `receiveFrom`. */
    gainDb(sendTo, receiveFrom) {
        const printed = execFileSync(process.env.VO3_JACK_PROBE, [sendTo, receiveFrom],
                                     { env: { ...process.env, ...this.env }, encoding: 'utf8' });
        return parseFloat(printed);
    }

    async stop() {
        for (const child of [this.modHost, this.jackd]) {
            if (!child || child.exitCode !== null) continue;
            const gone = new Promise(resolve => child.once('exit', resolve));
            child.kill();
            await Promise.race([gone, sleep(5000)]);
            if (child.exitCode === null) child.kill('SIGKILL');
        }
    }
}

module.exports = { Board, RealHost, stereoUri, monoUri, faderSymbols, sleep, waitFor };
