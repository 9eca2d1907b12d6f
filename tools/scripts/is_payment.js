// Whether the element numbered n (null: the focused element) asks for card
// or bank details: "true" or "false".
function isPayment(n) {
    const el = n === null ? document.activeElement : document.querySelector("[data-kv=\"" + n + "\"]");
    if (!el) return "false";
    const str = (v) => (typeof v === "string" ? v : "");
    const autocomplete = str(el.getAttribute("autocomplete")).toLowerCase();
    const label = el.labels && el.labels[0] ? str(el.labels[0].innerText) : "";
    const words = [el.getAttribute("name"), el.id, el.getAttribute("placeholder"), el.getAttribute("aria-label"),
                   el.getAttribute("data-testid"), label].map(str).join(" ");
    const pattern = /card|karte|cvc|cvv|csc|iban|bic|kontonummer|ablaufdatum|g(ü|ue)ltig bis|expir|security.?code|pr(ü|ue)fnummer|sicherheitscode/i;
    return String(autocomplete.startsWith("cc-") || pattern.test(words));
}
