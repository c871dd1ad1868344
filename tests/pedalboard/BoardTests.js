// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

/*  The pedal on a MOD-style board: mod-ui (its fake host, which logs what it
    would have the host do) over the LV2 bundle, in Debian's Chromium.

        node BoardTests.js CASE LV2_DIR [ARGUMENT]
        node BoardTests.js upload ZIP

    faces          both plug-ins drawn from our template, every control bound and working: the
                   faders under the pointer, the LED dark whenever either bypass is on
    typing         a value typed into each readout in turn lands as typed (clamped, on the
                   0.01 dB grid; what is no number changes nothing), after a click or a tap,
                   also after zooming in
    saved_board    a saved board holds the values and brings them back
    pictures       the committed screenshots and thumbnails are the face as the board draws it,
                   and mod-ui's own code finds the jacks in the screenshots where the live board
                   has them (ARGUMENT: the folder they are in)
    upload         the bundle in ZIP, uploaded through the board's install endpoint to a board
                   with no plug-ins, installs both plug-ins, and the board offers no window

    With a real host, mod-host on a private JACK server (mod-ui's fake host
    cannot show a preset):
    real_host      each factory preset, loaded from the board, moves the faders to its values;
                   a sine through the pedal is boosted as the faders say, and passes as it came
                   once the footswitch bypasses it (ARGUMENT: the vo3 tool, whose list gives
                   the presets' values)
*/

const assert = require('assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const { Board, RealHost, stereoUri, monoUri, faderSymbols, waitFor } = require('./ModUi.js');
const { drawPictures, pictureFiles, comparePictures } = require('./Pictures.js');

const faderLabels = ['100', '200', '400', '800', '1.6k', '3.2k', '6.4k', 'LEVEL'];

const readoutOf = value => value.toFixed(2) + ' dB';

/** The pedal's readouts, left to right, as one string to compare. */
const readouts = async (board, pedal) => JSON.stringify(await board.page.$$eval(pedal + ' .readout',
    fields => fields.map(field => field.textContent)));

function lastValueSent(board, instance, symbol) {
    const prefix = `param_set /graph/${instance}/${symbol} `;
    const frames = board.sent.filter(frame => frame.startsWith(prefix));
    return frames.length > 0 ? parseFloat(frames[frames.length - 1].slice(prefix.length)) : undefined;
}

/** Drags every fader a distance of its own and checks what reached the host and the readout. */
async function dragEveryFader(board, instance) {
    const pedal = board.pedalSelector(instance);
    const values = {};

    for (const [column, symbol] of faderSymbols.entries()) {
        const pixels = symbol === 'level' ? -9 : 2 + 3 * column;   // the level down, the bands up
        await board.drag(`${pedal} .fader[mod-port-symbol="${symbol}"]`, pixels);
        const expected = pixels * await board.dbPerPixel();

        await waitFor(`${symbol} to reach ${expected}`, () => Math.abs(lastValueSent(board, instance, symbol) - expected) < 1e-6)
            .catch(error => { throw new Error(error.message + ": sent " + board.sent.slice(-3).join(" | ")); });
        assert.equal(await board.text(`${pedal} .readout[mod-port-symbol="${symbol}"]`), readoutOf(expected), symbol + "'s readout");
        await waitFor(`the host to set ${symbol}`, () => board.hostLog().map(line => line.match(/^param_set \d+ (\S+) (\S+)$/))
            .some(set => set && set[1] === symbol && Math.abs(parseFloat(set[2]) - expected) < 1e-6));
        values[symbol] = expected;
    }

    return values;
}

/** Types `text` into a fader's readout as a player does: a click on it, the
    keys, then Enter (or another key to end with). */
async function typeInto(board, selector, text, end = 'Enter') {
    await board.click(selector);
    await board.page.keyboard.type(text, { delay: 20 });
    await board.page.keyboard.press(end);
}

/** Each readout of the pedal in turn takes what is typed into it: the value
    sent to the host, and the readout after, for each entry. */
async function typeIntoEveryReadout(board, instance, symbols = faderSymbols) {
    const pedal = board.pedalSelector(instance);
    // What is typed, what the value is then (the last one's, where it should not change).
    const entries = [['7', 7], ['-3', -3], ['20', 15], ['9', 9], ['-15.5', -15], ['1.234', 1.23], ['4.567', 4.57],
                     ['abc', 4.57], ['', 4.57], ['0', 0]];

    for (const symbol of symbols) {
        const readout = `${pedal} .readout[mod-port-symbol="${symbol}"]`;

        for (const [typed, expected] of entries) {
            const what = `${symbol}: "${typed}"`;
            await typeInto(board, readout, typed);
            await waitFor(what + ' to land at ' + expected, async () =>
                lastValueSent(board, instance, symbol) === expected && await board.text(readout) === readoutOf(expected))
                .catch(async error => { throw new Error(`${error.message}: sent ${lastValueSent(board, instance, symbol)}, `
                                                        + `the readout shows "${await board.text(readout)}"`); });
            assert.equal(await board.page.evaluate(() => document.activeElement.getAttribute('mod-role')), null, what + ': the field let go');
        }

        // By touch: a tap, then the keys (of an on-screen keyboard, or one plugged in).
        await board.tap(readout);
        await board.page.keyboard.type('3.5');
        await board.page.keyboard.press('Enter');
        await waitFor(`${symbol}: 3.5 typed after a tap`, async () =>
            lastValueSent(board, instance, symbol) === 3.5 && await board.text(readout) === readoutOf(3.5));

        // Escape, or a click away, leaves the value as it was and the readout showing it.
        for (const end of ['Escape', 'click']) {
            await typeInto(board, readout, '12', end === 'click' ? 'End' : end);
            if (end === 'click') await board.page.mouse.click(5, 400);
            await waitFor(`${symbol}: the readout after ${end}`, async () => await board.text(readout) === readoutOf(end === 'click' ? 12 : 3.5));
        }
        await typeInto(board, readout, '0');
    }
}

/** The heights of the pedal's jacks on a live board, at its own size: where a
    cable meets each one, from the face's top. */
async function liveJackHeights(lv2Dir) {
    const board = await Board.start(lv2Dir);
    const heights = {};
    try {
        await board.open();
        for (const [uri, instance] of [[stereoUri, 'jacks'], [monoUri, 'jacksmono']]) {
            const pedal = await board.addPedal(uri, instance);
            await board.focus(instance);
            heights[uri] = await board.page.evaluate(pedal => {
                const top = document.querySelector(pedal + ' > .mod-pedal').getBoundingClientRect().top;
                const middles = role => [...document.querySelectorAll(pedal + ` [mod-role=${role}]`)]
                    .map(jack => { const box = jack.getBoundingClientRect(); return box.top + box.height / 2 - top; });
                return { inputs: middles('input-audio-port'), outputs: middles('output-audio-port') };
            }, pedal);
            await board.release();
            await board.fetchFromPage(`/effect/remove/graph/${instance}`);
        }
    } finally {
        await board.close();
    }
    return heights;
}

/** The same heights as mod-ui finds them in a picture for a saved board: its
    detect_first_column, run over the picture by the kit's own Python, and a
    plugged jack 56 pixels high drawn 15 above each run it finds. */
function pictureJackHeights(picture, jacks) {
    const script = `
import json, sys
sys.path.insert(0, sys.argv[1])
from PIL import Image
from modtools.pedalboard import detect_first_column
image = Image.open(sys.argv[2])
jacks = int(sys.argv[3])
found = {side: detect_first_column('', image, image.size[0], jacks, rtol=(side == 'outputs')) for side in ('inputs', 'outputs')}
print(json.dumps({side: [runs[i][1] - 15 + 56 / 2 for i in range(0, len(runs), 2)] for side, runs in found.items()}))`;
    const printed = execFileSync('/usr/bin/python3', ['-c', script, path.join(process.env.VO3_MODUI_WORK, 'mod-ui'), picture, String(jacks)],
                                 { encoding: 'utf8' });
    return JSON.parse(printed);
}

/** The factory presets as the vo3 tool lists them: name, then the seven bands and the level. */
function factoryPresets(vo3) {
    const table = execFileSync(vo3, ['preset', 'list'], { encoding: 'utf8' }).split('\n')
        .map(line => line.match(/^(\S.*?)\s+((?:[+-]\d+\.\d\d\s*){8})$/)).filter(Boolean)
        .map(match => ({ name: match[1], values: match[2].trim().split(/\s+/).map(parseFloat) }));
    assert.equal(table.length, 10, 'the factory presets listed by vo3');
    return table;
}

/** The frame of the strip each fader of the pedal shows, left to right. */
const framesShown = (board, pedal) => board.page.$$eval(pedal + ' .fader', faders => faders.map(fader =>
    Math.round(-parseFloat(fader.style.backgroundPosition) / fader.offsetWidth)));

/** Whether the pedal's LED is lit, as it is drawn. */
const ledLit = (board, pedal) => board.page.$eval(pedal + ' .led', led => getComputedStyle(led).backgroundImage.includes('rgb(255, 81, 71)'));

/** Drags each fader as a player does, at the board's own size and at its
    default zoom, straight and with the hand drifting sideways, with the mouse
    and a finger: the cap moves on the screen as far as the pointer, within a
    pixel. A frame of the strip draws the cap a CSS pixel further along. */
async function dragUnderThePointer(board, instance) {
    const pedal = board.pedalSelector(instance);

    for (const zoom of ['own size', 'default zoom']) {
        if (zoom === 'own size') {
            await board.focus(instance);
        } else {
            await board.click('#zoom-controllers .zoom-out');   // from its own size to one half
            await board.bringToMiddle(pedal);
        }
        const scale = await board.page.evaluate(() => desktop.pedalboard.data('scale'));
        assert.equal(scale, zoom === 'own size' ? 1 : 0.5, zoom);

        for (const [column, symbol] of faderSymbols.entries()) {
            // From the middle, so that no drag reaches an end.
            await typeInto(board, `${pedal} .readout[mod-port-symbol="${symbol}"]`, '0');
            await waitFor(`${symbol} in the middle`, async () => (await framesShown(board, pedal))[column] === 60);

            for (const [dy, dx, by] of [[-20, 0, 'mouse'], [33, 0, 'mouse'], [-13, 25, 'mouse'], [17, -6, 'finger']]) {
                const before = (await framesShown(board, pedal))[column];
                const fader = `${pedal} .fader[mod-port-symbol="${symbol}"]`;
                await (by === 'mouse' ? board.drag(fader, dy, dx) : board.touchDrag(fader, dy, dx));
                const capTravel = ((await framesShown(board, pedal))[column] - before) * scale;
                assert.ok(Math.abs(capTravel - dy) <= 1,
                          `${symbol} at the ${zoom} (${scale}), the ${by} ${dy} up and ${dx} across: the cap ${capTravel}`);
            }
        }
        if (zoom === 'own size') await board.release();
    }
}

/** Loads each preset from the board, as its preset menu does, and checks the faders. */
async function loadEveryPreset(board, uri, instance, table) {
    const pedal = board.pedalSelector(instance);
    const listed = JSON.parse((await board.fetchFromPage('/effect/get?uri=' + encodeURIComponent(uri))).text).presets;
    assert.equal(listed[0].label, 'Flat', 'the default first');

    // From the last to the first, so that each one moves the faders, and Flat stays.
    for (const preset of [...table].reverse()) {
        const presetUri = listed.find(entry => entry.label === preset.name).uri;
        const loaded = await board.fetchFromPage(`/effect/preset/load/graph/${instance}?uri=${encodeURIComponent(presetUri)}`);
        assert.equal(loaded.text, 'true', preset.name);

        const expected = preset.values.map(readoutOf);
        await waitFor(preset.name + ' on the faders', async () => await readouts(board, pedal) === JSON.stringify(expected));

        // Each fader shows the frame of its value: one frame for every 0.25 dB from -15 dB.
        assert.deepEqual(await framesShown(board, pedal), preset.values.map(value => Math.round((value + 15) * 4)), preset.name);
    }
}

const cases = {
    async faces(lv2Dir) {
        const board = await Board.start(lv2Dir);
        try {
            await board.open();

            for (const [instance, uri, channels] of [['stereo', stereoUri, 2], ['mono', monoUri, 1]]) {
                const pedal = await board.addPedal(uri, instance);

                // Our face, not the generic box: its faders in order, labelled, bound to their ports.
                assert.ok((await board.classes(board.faceSelector(instance))).some(name => name.startsWith('vo3_')), 'drawn from our template');
                assert.equal((await board.page.$$(pedal + ' .mod-pedal-default')).length, 0);
                assert.deepEqual(await board.page.$$eval(pedal + ' .fader', faders => faders.map(fader => fader.getAttribute('mod-port'))),
                                 faderSymbols.map(symbol => `/graph/${instance}/${symbol}`));
                assert.deepEqual(await board.page.$$eval(pedal + ' .label', labels => labels.map(label => label.textContent)), faderLabels);
                // Each fader's tooltip says what it does: the port's own comment.
                const tooltips = await board.page.$$eval(pedal + ' .fader', faders => faders.map(fader => fader.title));
                assert.ok(tooltips[4].startsWith('The 1.6 kHz band: boost or cut') && tooltips[7].startsWith('Output level'), tooltips.join(' | '));
                assert.equal(await board.page.$eval(pedal + ' .switch', element => element.getAttribute('mod-port')), `/graph/${instance}/bypass`);
                assert.equal((await board.page.$$(pedal + ' [mod-role="input-audio-port"]')).length, channels, 'inputs');
                assert.equal((await board.page.$$(pedal + ' [mod-role="output-audio-port"]')).length, channels, 'outputs');
                assert.equal(await board.text(pedal + ' .small-print'), 'Dezovod Vovuda ' + (channels === 1 ? 'VO-3 EQ Mono' : 'VO-3 EQ'));

                await dragEveryFader(board, instance);
                await dragUnderThePointer(board, instance);

                // The footswitch is the board's on/off; the LED is lit only while neither it nor
                // the pedal's own bypass bypasses the sound.
                assert.ok(await ledLit(board, pedal), 'lit to start with');
                const before = board.sent.length;
                await board.click(pedal + ' .footswitch');
                await board.waitForSent(`param_set /graph/${instance}/:bypass 1`, before);
                assert.ok((await board.classes(pedal + ' .led')).includes('off'), "mod-ui's class for the board's bypass");
                assert.ok(!await ledLit(board, pedal), 'dark, the board bypassing it');
                assert.ok((await board.classes(pedal + ' .footswitch')).includes('on'), 'the cap down');
                await board.click(pedal + ' .footswitch');
                await board.waitForSent(`param_set /graph/${instance}/:bypass 0`, before);
                assert.ok(await ledLit(board, pedal), 'lit again');

                // The pedal's own bypass is a control like the faders: it leaves the board's alone.
                await board.click(pedal + ' .switch');
                await board.waitForSent(`param_set /graph/${instance}/bypass 1`, before);
                assert.ok((await board.classes(pedal + ' .switch')).includes('on'));
                assert.ok(!await ledLit(board, pedal), "dark, the pedal's own bypass on");
                assert.equal(await board.text(pedal + ' .legend'), '');
                assert.equal(await board.page.$eval(pedal + ' .legend', legend => getComputedStyle(legend, '::after').content), '"BYPASS"');
                await board.click(pedal + ' .footswitch');
                await board.waitForSent(`param_set /graph/${instance}/:bypass 1`, before);
                await board.click(pedal + ' .switch');
                await board.waitForSent(`param_set /graph/${instance}/bypass 0`, before);
                assert.ok(!await ledLit(board, pedal), 'dark: the board still bypasses it');
                await board.click(pedal + ' .footswitch');
                await board.waitForSent(`param_set /graph/${instance}/:bypass 0`, board.sent.length - 1);
                assert.ok(await ledLit(board, pedal), 'lit, neither bypassing it');
            }

            // The fake host was asked to switch each instance's own bypass, the port lv2:enabled.
            const log = board.hostLog();
            for (const instance of [0, 1]) {
                assert.ok(log.includes(`bypass ${instance} 1`) && log.includes(`bypass ${instance} 0`), log.join('\n'));
                assert.ok(log.includes(`param_set ${instance} bypass 1.000000`), log.join('\n'));
            }
            assert.deepEqual(board.errors, []);
        } finally {
            await board.close();
        }
    },

    async typing(lv2Dir) {
        const board = await Board.start(lv2Dir);
        try {
            await board.open();

            for (const [instance, uri] of [['stereo', stereoUri], ['mono', monoUri]]) {
                await board.addPedal(uri, instance);
                await typeIntoEveryReadout(board, instance);
            }

            // The board's zoom-in button, the pedal panned into view, and the readouts still take what is typed.
            await board.click('#zoom-controllers .zoom-in');
            // (The mono, put on the board last, lies over the stereo.)
            await board.bringToMiddle(board.pedalSelector('mono'));
            await typeIntoEveryReadout(board, 'mono', ['band800', 'level']);
            assert.deepEqual(board.errors, []);
        } finally {
            await board.close();
        }
    },

    async saved_board(lv2Dir) {
        const board = await Board.start(lv2Dir);
        try {
            await board.open();
            const pedal = await board.addPedal(stereoUri, 'kept');
            const values = await dragEveryFader(board, 'kept');

            const saved = JSON.parse((await board.fetchFromPage('/pedalboard/save', {
                method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: 'title=Kept&asNew=1' })).text);
            assert.ok(saved.ok, JSON.stringify(saved));

            // The board's file holds each value.
            const bundle = saved.bundlepath;
            const ttl = fs.readdirSync(bundle).filter(name => name.endsWith('.ttl') && name !== 'manifest.ttl')
                .map(name => fs.readFileSync(path.join(bundle, name), 'utf8')).join('\n');
            for (const [symbol, value] of Object.entries(values)) {
                const match = ttl.match(new RegExp(`<kept/${symbol}>[^.]*?ingen:value (-?[0-9.e+-]+)`));
                assert.ok(match, symbol + ' in the saved board');
                assert.ok(Math.abs(parseFloat(match[1]) - value) < 1e-6, `${symbol}: ${match[1]}, not ${value}`);
            }

            // A new board, then the saved one again: the faders come back where they were.
            await board.fetchFromPage('/reset');
            await waitFor('an empty board', async () => (await board.page.$$(pedal)).length === 0);
            const loaded = JSON.parse((await board.fetchFromPage('/pedalboard/load_bundle/', {
                method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
                body: 'bundlepath=' + encodeURIComponent(bundle) + '&isDefault=0' })).text);
            assert.ok(loaded.ok, JSON.stringify(loaded));
            await board.waitForPedal('kept');

            const expected = faderSymbols.map(symbol => readoutOf(values[symbol]));
            await waitFor('the saved values on the faders', async () => await readouts(board, pedal) === JSON.stringify(expected));
            assert.ok(board.hostLog().includes('param_set 0 band6400 ' + values.band6400.toFixed(6)), 'the host given the saved values');
            assert.deepEqual(board.errors, []);
        } finally {
            await board.close();
        }
    },

    async pictures(lv2Dir, committed) {
        const drawn = fs.mkdtempSync(path.join(os.tmpdir(), 'vo3-pictures-'));
        await drawPictures(lv2Dir, drawn);

        for (const name of pictureFiles) {
            const difference = await comparePictures(path.join(committed, name), path.join(drawn, name));
            // Antialiasing may differ by a step or two between Chromium builds; a moved part
            // or a changed colour makes many pixels differ by far more. (The pictures drawn
            // stay for a look when they do not match.)
            assert.ok(difference.sameSize, `${name}: ${difference.size} drawn in ${drawn}, ${difference.committedSize} committed`);
            assert.ok(difference.largelyDifferent <= 0.002,
                      `${name}: ${(100 * difference.largelyDifferent).toFixed(2)} % of pixels differ by more than 16 levels (drawn in ${drawn})`);
        }

        fs.rmSync(drawn, { recursive: true, force: true });

        // Where a saved board's picture plugs its cables: mod-ui's own code finds the
        // jacks in the committed screenshots at the heights of the live board's jacks.
        const live = await liveJackHeights(lv2Dir);
        for (const [uri, file] of [[stereoUri, 'screenshot.png'], [monoUri, 'screenshot-mono.png']])
            assert.deepEqual(pictureJackHeights(path.join(committed, file), live[uri].inputs.length), live[uri], file);
    },

    async upload(zip) {
        // The board installs into its own plug-in folder: empty to start with.
        const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vo3-upload-'));
        const boardsPlugIns = path.join(work, 'lv2'), unpacked = path.join(work, 'zip');
        fs.mkdirSync(boardsPlugIns);
        fs.mkdirSync(unpacked);
        const board = await Board.start(boardsPlugIns);
        try {
            // The board's page takes a bundle as the SDK sends it: a gzipped tar, in base64.
            execFileSync('cmake', ['-E', 'tar', 'xf', zip], { cwd: unpacked });
            execFileSync('tar', ['czf', path.join(work, 'bundle.tgz'), 'VO-3 EQ.lv2'], { cwd: unpacked });
            fs.writeFileSync(path.join(work, 'bundle.b64'), fs.readFileSync(path.join(work, 'bundle.tgz')).toString('base64'));

            await board.open();
            const before = await fetch(board.url + '/effect/get?uri=' + encodeURIComponent(stereoUri));
            assert.notEqual(before.status, 200, 'not installed before');

            const installed = execFileSync('curl', ['-sf', '-F', 'package=@' + path.join(work, 'bundle.b64'), board.url + '/sdk/install'],
                                           { encoding: 'utf8' });
            const answer = JSON.parse(installed);
            assert.ok(answer.ok, installed);
            assert.deepEqual([...answer.installed].sort(), [stereoUri, monoUri].sort());

            for (const [instance, uri] of [['up', stereoUri], ['upmono', monoUri]]) {
                const effect = JSON.parse((await board.fetchFromPage('/effect/get?uri=' + encodeURIComponent(uri))).text);
                assert.equal(effect.uri, uri);
                assert.ok(effect.gui.iconTemplate.startsWith(boardsPlugIns), effect.gui.iconTemplate);
                assert.equal(effect.hasExternalUI, false, 'no window for the board to offer');
                const pedal = await board.addPedal(uri, instance);
                assert.equal((await board.page.$$(pedal + ' .mod-external-ui')).length, 0, 'no external-UI button');
            }
            assert.deepEqual(board.errors, []);
        } finally {
            await board.close();
            fs.rmSync(work, { recursive: true, force: true });
        }
    },

    async real_host(lv2Dir, vo3) {
        const table = factoryPresets(vo3);
        const host = await RealHost.start(lv2Dir);
        const board = await Board.start(lv2Dir, host.boardEnv);
        try {
            await board.open();
            const pedal = await board.addPedal(stereoUri, 'live');
            await loadEveryPreset(board, stereoUri, 'live', table);
            assert.ok(Math.abs(host.gainDb('effect_0:in_l', 'effect_0:out_l')) < 0.05, 'Flat leaves the sine as it is');

            // 800 Hz up 6 dB and the level down 2: the sine comes out 4 dB louder, on both sides.
            await board.drag(`${pedal} .fader[mod-port-symbol="band800"]`, 6 / await board.dbPerPixel());
            await board.drag(`${pedal} .fader[mod-port-symbol="level"]`, -2 / await board.dbPerPixel());
            assert.equal(await board.text(`${pedal} .readout[mod-port-symbol="band800"]`), '6.00 dB');
            assert.equal(await board.text(`${pedal} .readout[mod-port-symbol="level"]`), '-2.00 dB');
            for (const side of ['l', 'r']) {
                const gain = host.gainDb('effect_0:in_' + side, 'effect_0:out_' + side);
                assert.ok(Math.abs(gain - 4.0) < 0.05, `${side}: ${gain} dB`);
            }

            // The footswitch bypasses the pedal in the host: the sine as it came.
            await board.click(pedal + ' .footswitch');
            await board.waitForSent('param_set /graph/live/:bypass 1');
            assert.ok(!await ledLit(board, pedal), 'the LED dark');
            const bypassed = host.gainDb('effect_0:in_l', 'effect_0:out_l');
            assert.ok(Math.abs(bypassed) < 0.05, `bypassed: ${bypassed} dB`);
            assert.deepEqual(board.errors, []);
        } finally {
            await board.close();
            await host.stop();
        }
    },
};

const [name, folderOrZip, argument] = process.argv.slice(2);
if (!cases[name] || !folderOrZip) {
    console.error('usage: node BoardTests.js ' + Object.keys(cases).join('|') + ' LV2_DIR|ZIP [ARGUMENT]');
    process.exit(2);
}

cases[name](path.resolve(folderOrZip), argument).then(() => console.log(name + ': passed'), error => {
    console.error(name + ': ' + (error.stack || error));
    process.exit(1);
});
