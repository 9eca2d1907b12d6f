// How many units the password input of selector holds, "-1" without one, or
// "andere Seite" once the main frame's document is no longer on host.
function passwordLength(selector, host) {
    if (location.hostname !== host) return "andere Seite";
    const el = document.querySelector(selector);
    if (!(el instanceof HTMLInputElement) || el.type !== "password") return "-1";
    return String(el.value.length);
}
