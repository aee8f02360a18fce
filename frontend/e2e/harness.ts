// Reports what the player sees to the launcher's log file, so that a test outside the window can
// follow the page and aim its clicks: after every change of the document, of the focus or of a
// field's value, one line "e2e-ui " + JSON with the visible text and every drawn control (buttons,
// fields, links, the progress bar and pictures with alt text, some of which are clickable: tag,
// role, text, disabled, focused, value and its box in the window's coordinates). A line is written
// only when something in it changed; "e2e-drawn" + its number follows once the window shows it.
// Runs on the page's script thread; writing goes through the host's log_to_file, whose answers are
// not awaited, and the host writes the lines in call order.

import { invokeCommand } from "../src/lib/bridge";

const snapshotPrefix = "e2e-ui ";
const drawnPrefix = "e2e-drawn ";

interface Control {
  tag: string;
  role: string | null;
  text: string;
  label: string | null;
  disabled: boolean;
  focused: boolean;
  value: string | null;
  x: number;
  y: number;
  width: number;
  height: number;
}

interface Snapshot {
  text: string;
  controls: Control[];
}

const controlSelector = "button, input, textarea, select, a[href], [role=progressbar], img[alt]";

function valueOf(element: Element): string | null {
  if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement || element instanceof HTMLSelectElement) {
    return element.value;
  }
  return element.getAttribute("aria-valuenow");
}

// Hidden controls have no box; the test can only aim at what is drawn.
function isDrawn(box: DOMRect): boolean {
  return box.width > 0 && box.height > 0;
}

function describe(element: Element): Control | null {
  const box = element.getBoundingClientRect();
  if (!isDrawn(box)) return null;
  return {
    tag: element.tagName.toLowerCase(),
    role: element.getAttribute("role"),
    text: (element as HTMLElement).innerText?.trim() ?? "",
    label: element.getAttribute("aria-label") ?? element.getAttribute("alt") ?? element.getAttribute("placeholder"),
    disabled: (element as HTMLButtonElement).disabled === true,
    focused: document.activeElement === element,
    value: valueOf(element),
    x: Math.round(box.left),
    y: Math.round(box.top),
    width: Math.round(box.width),
    height: Math.round(box.height),
  };
}

function takeSnapshot(): Snapshot {
  const controls: Control[] = [];
  for (const element of document.querySelectorAll(controlSelector)) {
    const control = describe(element);
    if (control) controls.push(control);
  }
  return { text: document.body.innerText, controls };
}

let lastWritten = "";
let sequence = 0;
let scheduled = false;

function report(): void {
  scheduled = false;
  const snapshot = JSON.stringify(takeSnapshot());
  if (snapshot === lastWritten) return;
  lastWritten = snapshot;
  sequence += 1;
  const line = `${snapshotPrefix}{"seq":${sequence},"time":${Date.now()},"screen":${snapshot}}`;
  write(line);
  reportDrawn(sequence);
}

function write(line: string): void {
  invokeCommand("log_to_file", { level: "info", message: line }).catch(() => {});
}

// A frame that holds the reported state is drawn in the page before the next animation frame
// begins, and the view shows it a frame or two later: a few frames on, a screenshot shows at least
// that state. The log line says so.
const framesUntilShown = 4;

function reportDrawn(seq: number, frames = framesUntilShown): void {
  requestAnimationFrame(() => {
    if (frames > 1) reportDrawn(seq, frames - 1);
    else write(`${drawnPrefix}{"seq":${seq},"time":${Date.now()}}`);
  });
}

// Many changes of one task make one line: the report runs once, after the task's last change.
function schedule(): void {
  if (scheduled) return;
  scheduled = true;
  queueMicrotask(report);
}

function start(): void {
  new MutationObserver(schedule).observe(document.documentElement, {
    subtree: true,
    childList: true,
    attributes: true,
    characterData: true,
  });
  // Neither focus nor a typed value nor the end of an animation changes the document itself.
  for (const event of ["focusin", "focusout", "input", "animationend", "transitionend"]) {
    document.addEventListener(event, schedule, true);
  }
  schedule();
}

if (document.readyState === "loading") {
  document.addEventListener("DOMContentLoaded", start, { once: true });
} else {
  start();
}
