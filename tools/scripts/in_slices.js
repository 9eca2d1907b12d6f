// A script's answer as the program reads it: text well-formed (a lone
// surrogate becomes U+FFFD), and a long text as a list of slices that the
// program takes one after another while the window draws on.
function inSlices(answer) {
    if (typeof answer !== "string") return answer;
    const whole = answer.toWellFormed();
    const slice = 131072;
    if (whole.length <= slice) return whole;
    const slices = [];
    for (let at = 0; at < whole.length;) {
        let end = Math.min(at + slice, whole.length);
        const last = whole.charCodeAt(end - 1);
        if (end < whole.length && last >= 0xD800 && last <= 0xDBFF) end -= 1;  // a pair stays whole
        slices.push(whole.slice(at, end));
        at = end;
    }
    return slices;
}
