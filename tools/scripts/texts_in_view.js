// The texts the page shows in view, so that the program can cover a typed
// password in its picture. They come in the order they are laid out: the
// text nodes of the document, of its open shadow roots (through their
// slots) and of the frames the program may reach (those of another site it
// cannot), the text of ::before and ::after, and what text fields and
// selects show. Each comes as [text, boxes, gap]: the boxes (left, top,
// width, height) it takes in the viewport, and what stands between it and
// the text before it: "" where the two run on, " " for a blank between
// them, "\n" where the layout breaks (another block, a cell, a field, a
// frame, or text out of view in between). Of a long text node comes only
// the part that shows, with `reach` units on either side (what a typed
// password written in any form takes), so that one reaching out of view is
// seen whole; where the node goes on beyond that, a fourth entry tells in
// how many units of the text what may show ends, and where it came after
// more, a fifth one after how many units it begins (what draws nothing can
// carry a password further).
function textsInView(vw, vh, reach) {
    const styleOf = (el, pseudo) => el.ownerDocument.defaultView.getComputedStyle(el, pseudo || null);
    const runsOn = (display) => display === "inline" || display === "contents";
    // Whether the layout breaks at an element: not at an inline one, nor at
    // one it does not show.
    const breaksAt = (el) => el.tagName === "BR" ? el.getClientRects().length > 0
                                                 : !/^(inline|contents|none)$/.test(styleOf(el).display);
    const px = (v) => (Number.isFinite(parseFloat(v)) ? parseFloat(v) : 0);

    // What stands before the next text, and the elements entered or left
    // since the last one: whether the layout breaks between two texts is
    // asked only for texts in view.
    const out = [];
    let gap = "\n", passed = [];
    const breakHere = () => { gap = "\n"; passed = []; };
    const put = (text, boxes, cut) => {
        if (gap !== "\n" && passed.some(breaksAt)) gap = "\n";
        out.push(cut ? [text, boxes, gap, cut.end, cut.start] : [text, boxes, gap]);
        gap = "";
        passed = [];
    };
    // Text the layout has no box for is not shown and stands nowhere; text
    // out of view breaks the run.
    const shows = (rects, view) => {
        if (!rects.length) return null;
        const boxes = within(view, rects);
        if (!boxes.length) breakHere();
        return boxes.length ? boxes : null;
    };

    // Boxes are measured in their own document's viewport; a view moves
    // them by (dx, dy) into the page's and keeps the part within its clip
    // [left, top, right, bottom]: the page's viewport, or the part of it
    // that a frame shows.
    const clipped = (view, r) => {
        if (!(r.width > 0 && r.height > 0)) return null;
        const left = Math.max(r.left + view.dx, view.clip[0]), top = Math.max(r.top + view.dy, view.clip[1]);
        const right = Math.min(r.right + view.dx, view.clip[2]), bottom = Math.min(r.bottom + view.dy, view.clip[3]);
        return right > left && bottom > top ? [left, top, right - left, bottom - top] : null;
    };
    const within = (view, rects) => {
        const found = [];
        for (const r of rects) {
            const box = clipped(view, r);
            if (box) found.push(box);
        }
        return found;
    };
    const area = (boxes) => boxes.reduce((sum, b) => sum + b[2] * b[3], 0);

    // The units [from, to) of a long text node that hold every part of it in
    // view, and reach more on either side: a part holds them once its boxes
    // cover as much of the view as those of the whole node do. The first
    // guess comes from where the boxes in view stand among all its boxes; it
    // grows until it holds them, then its ends close in as far as they can.
    const longText = 32768;
    const shownPart = (node, rects, boxes, view) => {
        const length = node.data.length;
        if (length <= longText) return [0, length];
        const whole = area(boxes), part = node.ownerDocument.createRange();
        const holds = (from, to) => {
            part.setStart(node, from);
            part.setEnd(node, to);
            return area(within(view, part.getClientRects())) >= whole - 1e-3;
        };
        let first = -1, last = -1;
        for (let i = 0; i < rects.length; i++) {
            if (!clipped(view, rects[i])) continue;
            if (first < 0) first = i;
            last = i;
        }
        const perBox = length / rects.length;
        let from = Math.max(0, Math.floor((first - 1) * perBox)), to = Math.min(length, Math.ceil((last + 2) * perBox));
        while (!(from === 0 && to === length) && !holds(from, to)) {
            const size = Math.max(to - from, 1);
            from = Math.max(0, from - size);
            to = Math.min(length, to + size);
        }
        // [from, to] holds them and an empty part does not.
        for (let past = to; past - from > 1;) {
            const mid = Math.floor((from + past) / 2);
            if (holds(mid, to)) from = mid;
            else past = mid;
        }
        for (let short = from; to - short > 1;) {
            const mid = Math.ceil((short + to) / 2);
            if (holds(from, mid)) to = mid;
            else short = mid;
        }
        const shownFrom = from, shownTo = to;
        from = Math.max(0, from - reach);
        to = Math.min(length, to + reach);
        // A pair of surrogates stays whole.
        const low = (at) => at > 0 && at < length && (node.data.charCodeAt(at) & 0xFC00) === 0xDC00;
        if (low(from)) from -= 1;
        if (low(to)) to += 1;
        return [from, to, { start: from > 0 ? shownFrom - from : null, end: to < length ? shownTo - from : null }];
    };
    // The view of a frame's document, or nothing when the program may not
    // reach it.
    const frameView = (frame, view) => {
        let doc = null;
        try { doc = frame.contentDocument; } catch (e) { doc = null; }
        if (!doc || !doc.documentElement) return null;
        const r = frame.getBoundingClientRect(), s = styleOf(frame);
        const left = view.dx + r.left + frame.clientLeft + px(s.paddingLeft);
        const top = view.dy + r.top + frame.clientTop + px(s.paddingTop);
        const width = frame.clientWidth - px(s.paddingLeft) - px(s.paddingRight);
        const height = frame.clientHeight - px(s.paddingTop) - px(s.paddingBottom);
        return {
            root: doc.documentElement,
            view: { dx: left, dy: top, clip: [Math.max(view.clip[0], left), Math.max(view.clip[1], top),
                                              Math.min(view.clip[2], left + width), Math.min(view.clip[3], top + height)] },
        };
    };

    // The elements of a scope (a document or a shadow root) that its style
    // rules may give a ::before or ::after: those their selectors name, or
    // every one when a rule cannot be read (another site's style sheet) or
    // its selector not matched.
    const scopes = new Map();
    const generatedIn = (scope) => {
        let found = scopes.get(scope);
        if (found) return found;
        found = { every: false, elements: new Set() };
        scopes.set(scope, found);
        const selectors = [];
        const visit = (list) => {
            let rules = null;
            try { rules = list.cssRules; } catch (e) { found.every = true; }
            for (const rule of rules || []) {
                if (typeof rule.selectorText === "string" && /::?(before|after)\b/i.test(rule.selectorText))
                    selectors.push(rule.selectorText);
                if (rule.cssRules) visit(rule);
                if (rule.styleSheet) visit(rule.styleSheet);
            }
        };
        for (const sheet of Array.from(scope.styleSheets || []).concat(Array.from(scope.adoptedStyleSheets || [])))
            visit(sheet);
        for (const text of found.every ? [] : selectors) {
            const own = text.replace(/(^|[\s,>+~(])::?(?:before|after)\b/gi, "$1*").replace(/::?(?:before|after)\b/gi, "");
            if (/:host\b/i.test(own) && scope.host) found.elements.add(scope.host);
            try {
                for (const el of scope.querySelectorAll(own)) found.elements.add(el);
            } catch (e) {
                found.every = true;
            }
        }
        return found;
    };

    // The text of a ::before or ::after: the strings of its content (the
    // engine gives attr() as the attribute's string; read here otherwise).
    const unescape = (s) => s.replace(/\\(?:([0-9a-fA-F]{1,6})[ \t\n]?|\n|([\s\S]))/g, (all, hex, other) =>
        hex ? String.fromCodePoint(Math.min(parseInt(hex, 16), 0x10FFFF) || 0xFFFD) : other || "");
    const generated = (el, style) => {
        const content = style.content;
        if (!content || content === "none" || content === "normal" || style.display === "none") return "";
        let text = "";
        for (const m of content.matchAll(/"((?:[^"\\]|\\[\s\S])*)"|'((?:[^'\\]|\\[\s\S])*)'|attr\(\s*([^\s),]+)/g))
            text += m[3] !== undefined ? el.getAttribute(m[3]) || "" : unescape(m[1] !== undefined ? m[1] : m[2]);
        return text;
    };
    // Where a ::before or ::after stands: within the element's boxes, or,
    // taken out of the flow, where its position puts it.
    const positioned = (el, style) => {
        let left = 0, top = 0;
        if (style.position === "absolute") {
            let holder = el;
            while (holder && holder.nodeType === 1 && styleOf(holder).position === "static")
                holder = holder.parentElement || (holder.parentNode && holder.parentNode.host) || null;
            if (holder && holder.nodeType === 1) {
                const r = holder.getBoundingClientRect();
                left = r.left + holder.clientLeft;
                top = r.top + holder.clientTop;
            } else {
                left = -el.ownerDocument.defaultView.scrollX;
                top = -el.ownerDocument.defaultView.scrollY;
            }
        }
        left += px(style.left) + px(style.marginLeft);
        top += px(style.top) + px(style.marginTop);
        const width = px(style.width) + px(style.paddingLeft) + px(style.paddingRight) +
                      px(style.borderLeftWidth) + px(style.borderRightWidth);
        const height = px(style.height) + px(style.paddingTop) + px(style.paddingBottom) +
                       px(style.borderTopWidth) + px(style.borderBottomWidth);
        return { left, top, width, height, right: left + width, bottom: top + height };
    };
    // Whether rules of the element's scope, or of its own shadow root
    // (:host), may give it generated content.
    const generates = (el, generated) => {
        if (generated.every || generated.elements.has(el)) return true;
        if (!el.shadowRoot) return false;
        const own = generatedIn(el.shadowRoot);
        return own.every || own.elements.has(el);
    };
    const pseudo = (el, which, view) => {
        const rects = Array.from(el.getClientRects());
        if (!rects.length) return;
        const style = styleOf(el, which);
        const text = generated(el, style);
        if (!text) return;
        if (style.position === "absolute" || style.position === "fixed") rects.push(positioned(el, style));
        if (!runsOn(style.display)) breakHere();
        const boxes = shows(rects, view);
        if (boxes) put(text, boxes);
        if (!runsOn(style.display)) breakHere();
    };

    // What a field shows; nothing for password inputs, which show dots.
    const shown = (el) => {
        if (el.tagName === "SELECT") return Array.from(el.options || [], (o) => o.text);
        if (el.tagName === "INPUT" && /^(password|hidden)$/i.test(el.type)) return [];
        const value = typeof el.value === "string" && el.value ? el.value : el.placeholder;
        return typeof value === "string" && value ? [value] : [];
    };

    // A node as the walk enters it; true when its own nodes follow in the
    // same walk (leave is called after them), false when it is done.
    const fieldTags = new Set(["INPUT", "TEXTAREA", "SELECT"]), frameTags = new Set(["IFRAME", "FRAME", "OBJECT"]);
    let range = null;
    const enter = (node, view, generated) => {
        if (node.nodeType === 3) {
            if (!node.data.trim()) {
                if (node.data && !gap) gap = " ";
                return false;
            }
            if (!range || range.startContainer.ownerDocument !== node.ownerDocument) range = node.ownerDocument.createRange();
            range.selectNodeContents(node);
            const rects = range.getClientRects();
            const boxes = shows(rects, view);
            if (!boxes) return false;
            const [from, to, cut] = shownPart(node, rects, boxes, view);
            if (from > 0) breakHere();
            put(from > 0 || to < node.data.length ? node.data.slice(from, to) : node.data, boxes, cut);
            if (to < node.data.length) breakHere();
            return false;
        }
        passed.push(node);
        if (fieldTags.has(node.tagName)) {
            const boxes = shows([node.getBoundingClientRect()].filter((r) => r.width > 0 && r.height > 0), view);
            for (const text of boxes ? shown(node) : []) {
                breakHere();
                put(text, boxes);
            }
            if (boxes) breakHere();
            return false;
        }
        if (frameTags.has(node.tagName)) {
            const frame = frameView(node, view);
            if (!frame) return true;  // what an object shows in place of what it cannot
            breakHere();
            walk(frame.root, true, frame.view, frame.root.ownerDocument);
            breakHere();
            return false;
        }
        if (generates(node, generated)) pseudo(node, "::before", view);
        // An open shadow root is laid out in place of the element's own
        // nodes, and a slot's assigned nodes (of the host's scope) in place
        // of its own, unless it has none.
        if (node.shadowRoot) {
            walk(node.shadowRoot, false, view, node.shadowRoot);
            leave(node, view, generated);
            return false;
        }
        if (node.tagName === "SLOT" && node.getRootNode().host) {
            const assigned = node.assignedNodes({ flatten: true });
            if (assigned.length && assigned[0].parentNode !== node) {
                for (const a of assigned) {
                    if (a.nodeType === 1) walk(a, true, view, a.getRootNode());
                    else enter(a, view, generated);
                }
                leave(node, view, generated);
                return false;
            }
        }
        return true;
    };
    const leave = (el, view, generated) => {
        if (generates(el, generated)) pseudo(el, "::after", view);
        passed.push(el);
    };
    // Walks the nodes under root (with withRoot, root too) in document
    // order with the engine's walker, which reaches any depth; only shadow
    // roots, slots and frames nest a walk.
    const walk = (root, withRoot, view, scope) => {
        const generated = generatedIn(scope);
        const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
        if (!withRoot && !walker.firstChild()) return;
        for (;;) {
            const node = walker.currentNode;
            const open = enter(node, view, generated);
            if (open && walker.firstChild()) continue;
            if (open) leave(node, view, generated);
            for (;;) {
                if (walker.currentNode === root) return;
                if (walker.nextSibling()) break;
                // A shadow root is no node the walker stops at: its children
                // have no parent to climb to.
                if (!walker.parentNode() || (walker.currentNode === root && !withRoot)) return;
                leave(walker.currentNode, view, generated);
                if (walker.currentNode === root) return;
            }
        }
    };
    if (document.documentElement) walk(document.documentElement, true, { dx: 0, dy: 0, clip: [0, 0, vw, vh] }, document);
    return out;
}

// The texts in view as the snapshot gives them, on their own: measured
// again after the picture, for text that moved or appeared meanwhile.
function visibleTexts(slack) {
    return JSON.stringify({ texts: textsInView(innerWidth, innerHeight, slack ? slack.units : 0) });
}
