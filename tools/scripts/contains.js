// Whether the page's text contains the text, ignoring case: "true", "false",
// or "null" for a document without a body.
function contains(text) {
    if (!document.body) return "null";
    return String(document.body.innerText.toLowerCase().includes(text.toLowerCase()));
}
