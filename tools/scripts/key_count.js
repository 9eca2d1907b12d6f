// How many keys the page has been handed so far. The first call starts the
// count with a listener that sees each key as it reaches the window, whatever
// the field does with it afterwards.
function keyCount() {
    const key = Symbol.for("kalvorine.keys");
    if (!Object.prototype.hasOwnProperty.call(window, key)) {
        const seen = { n: 0 };
        Object.defineProperty(window, key, { value: seen });
        window.addEventListener("keydown", (e) => { if (e.isTrusted) seen.n += 1; }, true);
    }
    return String(window[key].n);
}
