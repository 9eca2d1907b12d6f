// Chooses an option of the select numbered n by its value or text: an exact
// match (ignoring case) first, else the first option whose text contains it.
function select(n, wanted) {
    const found = find(n);
    if (!found) return "FEHLER: Element [" + n + "] nicht gefunden – Seite hat sich geändert, read_page neu aufrufen.";
    const list = found.element;
    if (list.tagName !== "SELECT") return "FEHLER: [" + n + "] ist keine Auswahlliste.";

    const want = wanted.toLowerCase();
    const options = Array.from(list.options);
    const option = options.find((o) => o.value.toLowerCase() === want || o.text.trim().toLowerCase() === want) ||
        options.find((o) => o.text.toLowerCase().includes(want));
    if (!option) return "FEHLER: Option nicht gefunden. Vorhanden: " + options.map((o) => o.text.trim()).join(" | ");

    list.value = option.value;
    list.dispatchEvent(new Event("input", { bubbles: true }));
    list.dispatchEvent(new Event("change", { bubbles: true }));
    return "Gewählt: " + option.text.trim();
}
