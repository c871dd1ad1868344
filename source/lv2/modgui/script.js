/* SPDX-License-Identifier: GPL-3.0-or-later */

/* What the pedal's face on a board does beyond its stylesheet. mod-ui calls
   this with the face's events: "start" once it is drawn, with every port's
   value, then "change" with each port that changes.

   - The readouts take a typed value as a player expects: a click selects what
     the readout shows, so that typing replaces it (mod-ui rewrites the field
     as it takes the focus, with the caret before the old text, and its board
     lets nothing be selected); Enter or a click away sets the value typed,
     on the parameters' grid and clamped to the range; Escape keeps the value as
     it was; the readout then shows the value again, even when it did not
     change.
   - A fader's cap stays under the pointer or the finger: mod-ui's film widget
     moves its strip a frame for every pixel up, and half a frame for every
     pixel sideways; the strip has a frame for every pixel of the cap's travel
     at the board's own size, and here a drag moves a frame for every pixel of
     the cap's travel on the screen, at any zoom, and only up or down.
   - The LED is dark whenever the pedal does not sound equalised: the board's
     footswitch off, or the pedal's own bypass on.

   mod-ui evaluates it as an expression, so it is one function and no more. */
function (event) {
    var icon = event.icon[0];
    var readoutRole = "input-control-value";
    // What the template was given from the parameter table.
    var face = $(icon).find("[data-step]");
    var step = Number(face.attr("data-step")), unit = face.attr("data-unit");
    var decimals = Math.max(0, Math.round(-Math.log10(step)));
    var ownBypass = $(icon).find(".eq-bypass [mod-port-symbol]").attr("mod-port-symbol");

    function readoutOf(target) {
        return target && target.getAttribute && target.getAttribute("mod-role") === readoutRole ? target : null;
    }

    function shown(value) {
        var rounded = Math.abs(value) < step / 2 ? 0 : value;
        return rounded.toFixed(decimals) + " " + unit;
    }

    function currentValue(readout) {
        return Number($(readout).data("value"));
    }

    function selectAllOf(readout) {
        var range = document.createRange();
        range.selectNodeContents(readout);
        var selection = window.getSelection();
        selection.removeAllRanges();
        selection.addRange(range);
    }

    function takeTypedValues() {
        // In the capture phase, on the face: before mod-ui's own handlers on
        // the field, for the keys and the blur; after them, by a turn of the
        // event loop, for the focus.
        // The first key typed replaces what the readout shows, whether or not
        // the selection made at the focus has shown by then; an arrow key
        // first keeps it, to edit.
        icon.addEventListener("focus", function (e) {
            var readout = readoutOf(e.target);
            if (!readout)
                return;

            readout.vo3Untouched = true;
            setTimeout(function () {
                if (document.activeElement === readout && readout.vo3Untouched)
                    selectAllOf(readout);
            }, 0);
        }, true);

        icon.addEventListener("keydown", function (e) {
            var readout = readoutOf(e.target);
            if (!readout)
                return;

            if (e.key === "Escape") {
                readout.textContent = shown(currentValue(readout));
                readout.blur();
                e.preventDefault();
                e.stopPropagation();
                return;
            }

            if (readout.vo3Untouched && e.key !== "Enter" && e.key !== "Tab")
                if (!/^(Arrow|Home|End)/.test(e.key))
                    selectAllOf(readout);

            readout.vo3Untouched = false;
        }, true);

        icon.addEventListener("blur", function (e) {
            var readout = readoutOf(e.target);
            if (!readout)
                return;

            // On the grid before mod-ui reads it (and clamps it to the range).
            var typed = parseFloat(readout.textContent);
            if (!isNaN(typed))
                readout.textContent = String(Number((Math.round(typed / step) * step).toFixed(decimals)));

            setTimeout(function () {
                if (document.activeElement !== readout)
                    readout.textContent = shown(currentValue(readout));
            }, 0);
        }, true);
    }

    function framesPerPixel() {
        var scale = window.desktop && desktop.pedalboard ? Number(desktop.pedalboard.data("scale")) : 1;
        return scale > 0 ? Math.max(1, Math.round(1 / scale)) : 1;
    }

    function followThePointer() {
        // The widget sets its own pace once its strip has loaded: ours after that.
        $(icon).find(".fader").each(function () {
            var fader = $(this);
            (function pace() {
                if (fader.data("portSteps") === undefined)
                    return setTimeout(pace, 50);
                fader.data("dragPrecisionVertical", 1);
                fader.data("dragPrecisionHorizontal", Infinity);
                fader.data("stepDivider", framesPerPixel());
            })();
        });

        // The zoom may have changed since: as each drag starts, by mouse or by touch.
        ["mousedown", "touchstart"].forEach(function (type) {
            icon.addEventListener(type, function (e) {
                var fader = $(e.target).closest(".fader");
                if (fader.length && fader.data("portSteps") !== undefined)
                    fader.data("stepDivider", framesPerPixel());
            }, true);
        });
    }

    function showLight() {
        var sounds = icon.vo3Bypass[":bypass"] < 0.5 && icon.vo3Bypass[ownBypass] < 0.5;
        $(icon).find("[mod-role=bypass-light]").toggleClass("unequalised", !sounds);
    }

    if (event.type === "start") {
        if (!icon.vo3Started) {
            icon.vo3Started = true;
            takeTypedValues();
            followThePointer();
        }

        icon.vo3Bypass = { ":bypass": 0 };
        icon.vo3Bypass[ownBypass] = 0;
        for (var i = 0; i < event.ports.length; ++i)
            if (event.ports[i].symbol in icon.vo3Bypass)
                icon.vo3Bypass[event.ports[i].symbol] = event.ports[i].value;
        showLight();
    } else if (event.type === "change" && icon.vo3Bypass && event.symbol in icon.vo3Bypass) {
        icon.vo3Bypass[event.symbol] = event.value;
        showLight();
    }
}
