// Writes text into the element numbered n as if typed, optionally replacing
// what it held and pressing Enter afterwards.
function type(n, text, clear, submit) {
    const found = find(n);
    if (!found) return "FEHLER: Element [" + n + "] nicht gefunden – Seite hat sich geändert, read_page neu aufrufen.";
    const field = found.element;
    field.focus({ preventScroll: true });

    if (field.isContentEditable) {
        if (clear) {
            document.execCommand("selectAll");
            document.execCommand("delete");
        }
        document.execCommand("insertText", false, text);
    } else if ("value" in field) {
        // The native setter, so that frameworks tracking the value see the change.
        const proto = field.tagName === "TEXTAREA" ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
        Object.getOwnPropertyDescriptor(proto, "value").set.call(field, clear ? text : field.value + text);
        field.dispatchEvent(new InputEvent("input", { bubbles: true, data: text, inputType: "insertText" }));
        field.dispatchEvent(new Event("change", { bubbles: true }));
    } else {
        return "FEHLER: [" + n + "] ist kein Eingabefeld.";
    }

    if (submit) {
        const key = (kind) => new KeyboardEvent(kind, {
            bubbles: true, cancelable: true, key: "Enter", code: "Enter", keyCode: 13, which: 13,
        });
        const proceed = field.dispatchEvent(key("keydown"));
        field.dispatchEvent(key("keypress"));
        field.dispatchEvent(key("keyup"));
        const form = field.form;
        if (proceed && form) {
            if (typeof form.requestSubmit === "function") form.requestSubmit();
            else form.submit();
        }
    }
    return "Eingetippt in \"" + found.label + "\"" + (submit ? " und abgeschickt" : "");
}
