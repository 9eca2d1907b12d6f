// How many units the login field marked key ("u" or "p") holds, or "-1" when
// no field carries the mark.
function loginValueLength(key) {
    if (key !== "u" && key !== "p") return "-1";
    const el = document.querySelector("[data-kv-login=" + key + "]");
    return el ? String(typeof el.value === "string" ? el.value.length : 0) : "-1";
}
