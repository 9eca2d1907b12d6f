// What the element numbered n holds: the text of an editable element, else
// its value; empty when it is missing or has none.
function value(n) {
    const el = document.querySelector("[data-kv=\"" + n + "\"]");
    if (!el) return "";
    if (el.isContentEditable) return el.innerText;
    return typeof el.value === "string" ? el.value : "";
}
