// Counts the visible text nodes that contain the text (ignoring case); the
// first match is scrolled into view and selected.
function findText(text, slack) {
    const wanted = text.toLowerCase();
    let hits = 0, first = null, at = 0;
    if (document.body) {
        const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            const lower = node.data.toLowerCase();
            const index = lower.indexOf(wanted);
            if (index < 0) continue;
            const parent = node.parentElement;
            if (!parent || parent.closest("script,style,noscript")) continue;
            const style = getComputedStyle(parent);
            if (style.display === "none" || style.visibility === "hidden") continue;
            hits += 1;
            if (!first) {
                first = node;
                at = index;
            }
        }
    }
    if (!first) return JSON.stringify({ hits: 0 });

    first.parentElement.scrollIntoView({ block: "center", behavior: "instant" });
    const range = document.createRange();
    // Lower-casing can change a text's length: stay inside the node.
    range.setStart(first, Math.min(at, first.length));
    range.setEnd(first, Math.min(at + wanted.length, first.length));
    const r = range.getBoundingClientRect();
    const selection = getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    return JSON.stringify({
        hits: hits,
        x: r.x, y: r.y, w: r.width, h: r.height,
        vw: innerWidth,
        context: cutLater(first.data.trim(), 200, slack, slack ? textAround(first, slack.units) : null),
    });
}

// The text of the text nodes right before and after node, up to reach units
// each, with the blanks the node's own text begins and ends with: a password
// that an inline element splits is seen whole.
function textAround(node, reach) {
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    let before = "", after = "";
    walker.currentNode = node;
    for (let n = walker.previousNode(); n && before.length < reach; n = walker.previousNode()) before = n.data + before;
    walker.currentNode = node;
    for (let n = walker.nextNode(); n && after.length < reach; n = walker.nextNode()) after += n.data;
    const data = node.data;
    const lead = data.length - data.trimStart().length, trail = data.length - data.trimEnd().length;
    return { before: before + data.slice(0, lead), after: data.slice(data.length - trail) + after };
}
