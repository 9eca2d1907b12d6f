// The page's web links as a Markdown list, each address once, at most 150,
// kept only when the filter occurs in the link's text or address.
function links(filter, slack) {
    const wanted = filter.toLowerCase();
    const str = (v) => (typeof v === "string" ? v : "");
    const taken = new Set();
    const lines = [];
    for (const a of document.querySelectorAll("a[href]")) {
        const address = str(a.href);
        if (!address.startsWith("http") || taken.has(address)) continue;
        taken.add(address);
        const text = ([a.innerText, a.getAttribute("aria-label"), a.getAttribute("title")].map(str)
            .find((v) => v.length > 0) || "").trim().replace(/[^\S\uFEFF]+/g, " ");
        if (wanted && !text.toLowerCase().includes(wanted) && !address.toLowerCase().includes(wanted)) continue;
        lines.push("- [" + (text ? cutLater(text, 80, slack) : address) + "](" + address + ")");
        if (lines.length >= 150) break;
    }
    return lines.length ? lines.join("\n") : "Keine Links gefunden.";
}
