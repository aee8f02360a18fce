// The page's logging facade: the console first (so nothing is lost when the host is away), then
// the host's log file. The host call is never awaited and its failure is ignored, so logging can
// neither slow nor break the caller.

import { invokeCommand } from "./bridge";

type Level = "error" | "warn" | "info" | "debug";

function write(level: Level, message: string): void {
  console[level](message);
  invokeCommand("log_to_file", { level, message }).catch(() => {});
}

export const pageLogger = {
  error: (message: string) => write("error", message),
  warn: (message: string) => write("warn", message),
  info: (message: string) => write("info", message),
  debug: (message: string) => write("debug", message),
};

/**
 * A failure as one line of text: "Error: message" for an error object, the text itself for the
 * bare texts that host commands and capabilities reject with.
 */
export function failureText(failure: unknown): string {
  return String(failure);
}
