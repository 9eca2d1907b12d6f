// Marks the login form's user-name field "u" and password field "p"
// (data-kv-login) and answers where their centres are.
function loginFields() {
    const visible = (el) => {
        const r = el.getBoundingClientRect();
        const style = getComputedStyle(el);
        return r.width > 2 && r.height > 2 && style.visibility !== "hidden" && style.display !== "none";
    };
    for (const old of document.querySelectorAll("[data-kv-login]")) old.removeAttribute("data-kv-login");

    const password = Array.from(document.querySelectorAll("input[type=password]")).find(visible) || null;
    const scope = (password && password.form) || document;
    const candidates = Array.from(scope.querySelectorAll(
        "input[autocomplete=username],input[type=email],input[type=text],input[type=tel],input:not([type])")).filter(visible);

    let user = null;
    if (password) {
        for (const c of candidates)
            if (c.compareDocumentPosition(password) & Node.DOCUMENT_POSITION_FOLLOWING) user = c;
    } else {
        const named = /user|mail|login|konto|name/i;
        const str = (v) => (typeof v === "string" ? v : "");
        user = candidates.find((c) => named.test(str(c.getAttribute("name")) + str(c.id) +
            str(c.getAttribute("autocomplete")) + str(c.getAttribute("placeholder")))) || candidates[0] || null;
    }

    if (user) {
        user.setAttribute("data-kv-login", "u");
        user.scrollIntoView({ block: "center", behavior: "instant" });
    }
    if (password) {
        password.setAttribute("data-kv-login", "p");
        password.scrollIntoView({ block: "center", behavior: "instant" });
    }
    const centre = (el) => {
        const r = el.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    };
    const answer = { vw: innerWidth };
    if (user) answer.u = centre(user);
    if (password) answer.p = centre(password);
    return JSON.stringify(answer);
}
