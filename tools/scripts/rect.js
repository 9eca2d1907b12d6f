// The element numbered n, scrolled to the middle of the viewport: its box in
// CSS pixels, a label, and what lies on top of its centre.
function rect(n, slack) {
    const el = document.querySelector("[data-kv=\"" + n + "\"]");
    if (!el)
        return JSON.stringify({ error: "Element [" + n + "] nicht gefunden – Seite hat sich geändert, look oder read_page neu aufrufen." });
    el.scrollIntoView({ block: "center", inline: "center", behavior: "instant" });

    const r = el.getBoundingClientRect();
    const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    let covered = "";
    if (top && top !== el && !el.contains(top) && !top.contains(el))
        covered = top.tagName.toLowerCase() + (top.id ? "#" + top.id : "");

    const str = (v) => (typeof v === "string" ? v : "");
    let label = "Passwortfeld";
    if (!(el.tagName === "INPUT" && el.type === "password")) {
        const first = [el.getAttribute("aria-label"), el.innerText, el.value, el.placeholder,
                       el.getAttribute("title"), el.tagName].map(str).find((v) => v.length > 0) || "";
        label = cutLater(first.trim().replace(/[^\S\uFEFF]+/g, " "), 60, slack);
    }
    const tag = el.tagName.toUpperCase();
    return JSON.stringify({
        x: r.x, y: r.y, w: r.width, h: r.height,
        vw: innerWidth,
        label: label,
        covered: covered,
        editable: el.isContentEditable || tag === "INPUT" || tag === "TEXTAREA",
        tag: tag,
    });
}
