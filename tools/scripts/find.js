// The element numbered n for the editing scripts: scrolled into view and
// briefly ringed, so the user sees where the helper works. Null when no
// element carries the number.
function find(n) {
    const el = document.querySelector("[data-kv=\"" + n + "\"]");
    if (!el) return null;
    el.scrollIntoView({ block: "center", inline: "center", behavior: "instant" });

    const box = el.getBoundingClientRect();
    const ring = document.createElement("div");
    ring.style.cssText = "position:fixed;box-sizing:border-box;pointer-events:none;z-index:2147483647;" +
        "left:" + (box.left - 5) + "px;top:" + (box.top - 5) + "px;" +
        "width:" + (box.width + 10) + "px;height:" + (box.height + 10) + "px;" +
        "border-radius:10px;border:3px solid #7FB069;" +
        "box-shadow:0 0 0 4px rgba(124,58,237,.45),0 0 24px rgba(127,176,105,.8);" +
        "transition:opacity .7s";
    document.documentElement.appendChild(ring);
    setTimeout(() => {
        ring.style.opacity = "0";
        setTimeout(() => ring.remove(), 800);
    }, 500);

    const str = (v) => (typeof v === "string" ? v : "");
    let label = "Passwortfeld";
    if (!(el.tagName === "INPUT" && el.type === "password")) {
        const first = [el.getAttribute("aria-label"), el.innerText, el.value, el.getAttribute("title"), el.tagName]
            .map(str).find((v) => v.length > 0) || "";
        label = first.trim().replace(/[^\S\uFEFF]+/g, " ").slice(0, 60);
    }
    return { element: el, label: label };
}
