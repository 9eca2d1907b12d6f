// Numbers the page's interactive elements (data-kv, 1 upwards, at most 350)
// and describes them: one line per element, the boxes of those in view, and
// up to `max` units of the page's text. Texts are cut with cutLater. With
// `texts`, also the texts in view with their boxes (textsInView), so that
// the program can cover a typed password in its picture.
function snapshot(max, slack, texts) {
    for (const old of document.querySelectorAll("[data-kv]")) old.removeAttribute("data-kv");

    const selector = "a[href],button,input:not([type=hidden]),textarea,select,summary," +
        "[role=button],[role=link],[role=tab],[role=menuitem],[role=checkbox],[role=radio]," +
        "[role=option],[role=switch],[role=combobox],[role=searchbox]," +
        "[contenteditable=\"\"],[contenteditable=true],[onclick]";
    const cap = 350;
    const str = (v) => (typeof v === "string" ? v : "");
    // Emptiness is tested before trimming: blanks win and trim to nothing.
    const firstFilled = (...values) => values.map(str).find((v) => v.length > 0) || "";
    const cut = (v, units) => cutLater(v, units, slack);
    // Runs of blanks as one; the byte order mark, which draws nothing, is none.
    const tidy = (v, units) => cut(v.trim().replace(/[^\S\uFEFF]+/g, " "), units);

    const vw = innerWidth, vh = innerHeight;
    const elements = [], rects = [];
    let n = 0;
    for (const el of document.querySelectorAll(selector)) {
        const r = el.getBoundingClientRect();
        if (r.width < 2 || r.height < 2) continue;
        const style = getComputedStyle(el);
        if (style.visibility === "hidden" || style.display === "none" || style.opacity === "0") continue;

        n += 1;
        el.setAttribute("data-kv", String(n));
        const tag = el.tagName.toLowerCase();
        const field = tag === "input" || tag === "textarea";
        const label = tidy(firstFilled(el.getAttribute("aria-label"), field ? "" : el.innerText,
                                       el.getAttribute("title"), el.getAttribute("alt")), 90);

        let details = "";
        if (field) {
            const type = str(el.type) || "text";
            details += " type=" + type;
            const placeholder = str(el.placeholder);
            if (placeholder) details += " placeholder=\"" + cut(placeholder, 50) + "\"";
            const name = str(el.name);
            if (name) details += " name=" + name;
            const value = str(el.value);
            if (type === "checkbox" || type === "radio") details += el.checked ? " [x]" : " [ ]";
            else if (type === "password") details += value ? " (ausgefüllt)" : "";
            else if (value) details += " wert=\"" + cut(value, 60) + "\"";
        } else if (tag === "select") {
            const chosen = el.selectedOptions && el.selectedOptions[0];
            details += " gewählt=\"" + (chosen ? str(chosen.text) : "") + "\"";
            details += " optionen=" + Array.from(el.options || []).slice(0, 12).map((o) => str(o.text).trim()).join("|");
        } else if (tag === "a" && str(el.href)) {
            details += " → " + cut(str(el.href), 110);
        }
        if (el.disabled === true) details += " (gesperrt)";

        const inView = r.bottom > 0 && r.top < vh && r.right > 0 && r.left < vw;
        if (inView) rects.push([n, Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)]);

        const role = el.hasAttribute("role") ? "(" + el.getAttribute("role") + ")" : "";
        elements.push("[" + n + "] " + tag + role + details + (label ? " \"" + label + "\"" : "") + (inView ? "" : " ·unten"));

        if (n >= cap) {
            elements.push("… (weitere Elemente nach Scrollen)");
            break;
        }
    }

    let text = "";
    if (max > 0 && document.body)
        text = cut(str(document.body.innerText).replace(/\n{3,}/g, "\n\n"), max);

    // Whole pixels; what is no finite number counts as 0.
    const px = (v) => (Number.isFinite(v) ? Math.round(v) : 0);
    const largest = Math.max(0, px(document.documentElement.scrollHeight - innerHeight));
    const answer = {
        title: document.title,
        url: location.href,
        elements: elements,
        text: text,
        scroll: px(scrollY) + " von " + largest + " px",
        rects: rects,
        vw: vw,
        vh: vh,
    };
    if (texts) answer.texts = textsInView(vw, vh, slack ? slack.units : 0);
    return JSON.stringify(answer);
}
