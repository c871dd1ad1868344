// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

/*  The pictures mod-ui shows of the pedal before it is on a board (in its list
    of plug-ins, and while one is dragged onto the board): the face itself,
    captured from a board in Chromium. The repository keeps them, so that a
    build needs no browser; scripts/draw-modgui-pictures.sh draws them again.

        screenshot.png, screenshot-mono.png   the face at its own size (320 × 340), with a
                                              socket 8 pixels out on each side for each jack
        thumbnail.png, thumbnail-mono.png     the same at twice the pixels, 128 high: mod-ui
                                              shows it 64 high, sharp on a 2× screen

    and, for the README, the pedal on a board (docs/pedalboard.jpg).
*/

const fs = require('fs');
const path = require('path');

const { Board, stereoUri, monoUri } = require('./ModUi.js');

const thumbnailHeight = 128;
const socketOutside = 8;
const pictureFiles = ['screenshot.png', 'screenshot-mono.png', 'thumbnail.png', 'thumbnail-mono.png'];

/** A PNG made smaller in the page, with the browser's best smoothing. */
async function shrink(page, picture, height) {
    const shrunk = await page.evaluate(async (source, height) => {
        const image = new Image();
        image.src = 'data:image/png;base64,' + source;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.height = height;
        canvas.width = Math.round(image.naturalWidth * height / image.naturalHeight);
        const context = canvas.getContext('2d');
        context.imageSmoothingQuality = 'high';
        context.drawImage(image, 0, 0, canvas.width, canvas.height);
        return canvas.toDataURL('image/png').split(',')[1];
    }, Buffer.from(picture).toString('base64'), height);
    return Buffer.from(shrunk, 'base64');
}

/** Draws the four pictures of the plug-ins in `lv2Dir` into `folder`. */
async function drawPictures(lv2Dir, folder) {
    // The screenshots at the board's own pixels (mod-ui places cables by
    // them); the thumbnails from a capture at twice as many.
    for (const scale of [1, 2]) {
        const board = await Board.start(lv2Dir);
        try {
            await board.open({ scale });

            for (const [uri, suffix] of [[stereoUri, ''], [monoUri, '-mono']]) {
                const instance = 'face' + suffix.replace('-', '');
                await board.addPedal(uri, instance);
                if (scale === 1) {
                    await board.capture(instance, path.join(folder, `screenshot${suffix}.png`), socketOutside);
                } else {
                    const picture = await board.capture(instance, null, socketOutside);
                    fs.writeFileSync(path.join(folder, `thumbnail${suffix}.png`), await shrink(board.page, picture, thumbnailHeight));
                }
                await board.fetchFromPage(`/effect/remove/graph/${instance}`);
            }

            if (board.errors.length > 0)
                throw new Error('the page reported errors:\n' + board.errors.join('\n'));
        } finally {
            await board.close();
        }
    }
}

/** The README's picture: the stereo pedal on a board, its jacks plugged in,
    at twice the CSS pixels, as a high-density screen shows it. */
async function drawBoardPicture(lv2Dir, file) {
    const board = await Board.start(lv2Dir);
    try {
        await board.open({ scale: 2 });
        const pedal = await board.addPedal(stereoUri, 'readme');

        // Solo Boost, by hand.
        const soloBoost = { band100: -1.5, band400: 2, band800: 5.5, band1600: 4, band3200: 1, band6400: -1, level: 2 };
        for (const [symbol, value] of Object.entries(soloBoost))
            await board.drag(`${pedal} .fader[mod-port-symbol="${symbol}"]`, value / await board.dbPerPixel());

        await board.focus('readme');
        const face = await (await board.page.$(board.faceSelector('readme'))).boundingBox();
        const around = { side: 110, top: 14, bottom: 40 };   // the jacks beside it, the board around it
        await board.page.screenshot({ path: file, type: 'jpeg', quality: 88, captureBeyondViewport: false,
                                      clip: { x: face.x - around.side, y: face.y - around.top,
                                              width: face.width + 2 * around.side, height: face.height + around.top + around.bottom } });
        await board.release();

        if (board.errors.length > 0)
            throw new Error('the page reported errors:\n' + board.errors.join('\n'));
    } finally {
        await board.close();
    }
}

/** How two PNGs differ: their sizes, and the share of pixels where a channel differs by more than 16 of 255. */
async function comparePictures(committedFile, drawnFile) {
    const board = new Board();
    await board.launch();
    try {
        return await board.page.evaluate(async (committed, drawn) => {
            const pixels = async source => {
                const image = new Image();
                image.src = 'data:image/png;base64,' + source;
                await image.decode();
                const canvas = document.createElement('canvas');
                canvas.width = image.naturalWidth;
                canvas.height = image.naturalHeight;
                const context = canvas.getContext('2d');
                context.drawImage(image, 0, 0);
                return { size: canvas.width + ' × ' + canvas.height, data: context.getImageData(0, 0, canvas.width, canvas.height).data };
            };
            const [a, b] = [await pixels(committed), await pixels(drawn)];
            if (a.size !== b.size)
                return { sameSize: false, committedSize: a.size, size: b.size };

            let largelyDifferent = 0;
            for (let i = 0; i < a.data.length; i += 4)
                for (let channel = 0; channel < 4; ++channel)
                    if (Math.abs(a.data[i + channel] - b.data[i + channel]) > 16) {
                        ++largelyDifferent;
                        break;
                    }
            return { sameSize: true, size: b.size, largelyDifferent: largelyDifferent / (a.data.length / 4) };
        }, fs.readFileSync(committedFile).toString('base64'), fs.readFileSync(drawnFile).toString('base64'));
    } finally {
        await board.close();
    }
}

module.exports = { drawPictures, drawBoardPicture, comparePictures, pictureFiles };

// As a program: node Pictures.js LV2_DIR FOLDER [BOARD_PICTURE]
if (require.main === module) {
    const [lv2Dir, folder, boardPicture] = process.argv.slice(2);
    if (!lv2Dir || !folder) {
        console.error('usage: node Pictures.js LV2_DIR FOLDER [BOARD_PICTURE]');
        process.exit(2);
    }
    (async () => {
        await drawPictures(path.resolve(lv2Dir), path.resolve(folder));
        console.log('drew ' + pictureFiles.join(', ') + ' in ' + folder);
        if (boardPicture) {
            await drawBoardPicture(path.resolve(lv2Dir), path.resolve(boardPicture));
            console.log('drew ' + boardPicture);
        }
    })().catch(error => { console.error(error.stack || error); process.exit(1); });
}
