// Tests on a failed reply's body: which simpler request shape is worth trying next.
import { cutText } from "../../state/textCut";

export function imageRejected(body: string): boolean {
  return /unsupported content type|image_url|vision|multi.?modal|content.*array|invalid.*content/i.test(body);
}

export function contentRejected(body: string): boolean {
  return /unsupported content type|content.*type|invalid.*content/i.test(body);
}

export function endpointMissing(body: string, status: number): boolean {
  return status === 404 || status === 405 || status === 502 || /not found|bad gateway/i.test(body);
}

export function clipRawBody(body: string): string {
  return cutText(body.replace(/\s+/g, " "), 500);
}
