// Where the element numbered n lies now, without scrolling it: its box and
// the visible area in CSS pixels.
function box(n) {
    const el = document.querySelector("[data-kv=\"" + n + "\"]");
    if (!el)
        return JSON.stringify({ error: "Element [" + n + "] nicht gefunden – Seite hat sich geändert, look oder read_page neu aufrufen." });
    const r = el.getBoundingClientRect();
    return JSON.stringify({ x: r.x, y: r.y, w: r.width, h: r.height, vw: innerWidth, vh: innerHeight });
}
