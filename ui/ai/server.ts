// The maker's server: the Nibbo assistant service and web search live under this address.
// Set VITE_PEBBLO_SERVER_URL at build time. The user's token travels to it, so anything but
// https is refused, except plain http to this machine (test servers on loopback).
const unreachable = "https://pebblo.invalid";

function acceptable(url: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  if (parsed.protocol === "https:") return true;
  const loopback = ["127.0.0.1", "localhost", "[::1]"].includes(parsed.hostname);
  return parsed.protocol === "http:" && loopback;
}

export function serverUrlFrom(configured: unknown): string {
  if (typeof configured !== "string") return unreachable;
  const url = configured.trim().replace(/\/+$/, "");
  return url !== "" && acceptable(url) ? url : unreachable;
}

export const pebbloServerUrl = serverUrlFrom(import.meta.env.VITE_PEBBLO_SERVER_URL);
