// Sends the events of a pointer arriving at the viewport point (x, y) to the
// topmost element there; answers its tag name, or "nichts".
function hover(x, y) {
    const el = document.elementFromPoint(x, y);
    if (!el) return "nichts";
    for (const kind of ["pointerover", "pointerenter", "mouseover", "mouseenter", "mousemove"]) {
        const bubbles = !kind.endsWith("enter");
        el.dispatchEvent(new MouseEvent(kind, { bubbles: bubbles, clientX: x, clientY: y, view: window }));
    }
    return el.tagName.toUpperCase();
}
