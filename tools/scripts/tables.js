// The first eight tables of the page as Markdown tables.
function tables(slack) {
    // Runs of blanks as one; the byte order mark, which draws nothing, is none.
    const cell = (el) => (typeof el.innerText === "string" ? el.innerText : el.textContent || "")
        .trim().replace(/[^\S\uFEFF]+/g, " ");
    // "|" is written as "/" once a typed password in the cell is covered.
    const cut = (el) => cutLater(cell(el), 60, slack, { slashes: true });
    const lines = [];
    Array.from(document.querySelectorAll("table")).slice(0, 8).forEach((table, p) => {
        const rows = Array.from(table.querySelectorAll("tr")).slice(0, 60).map((tr) => Array.from(tr.children).map(cut));
        if (rows.length === 0 || rows[0].length < 2) return;
        const width = Math.max(...rows.map((r) => r.length));
        const line = (r) => "| " + r.concat(Array(width - r.length).fill("")).join(" | ") + " |";
        const caption = table.caption;
        lines.push("### Tabelle " + (p + 1) + (caption ? ": " + caption.innerText.trim() : ""));
        lines.push(line(rows[0]));
        lines.push("|" + " --- |".repeat(width));
        for (const r of rows.slice(1)) lines.push(line(r));
        lines.push("");
    });
    return lines.length ? lines.join("\n") : "Keine Tabellen auf der Seite.";
}
