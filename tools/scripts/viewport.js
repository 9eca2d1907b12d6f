// The visible area and how far the page scrolls: {vw, vh, y, max}, CSS pixels.
function viewport() {
    const max = Math.max(0, document.documentElement.scrollHeight - innerHeight);
    return JSON.stringify({ vw: innerWidth, vh: innerHeight, y: Math.round(scrollY), max: max });
}
