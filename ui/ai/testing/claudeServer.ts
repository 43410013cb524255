import { afterAll, beforeAll } from "vitest";
import { startScriptedServer, type ScriptedServer } from "../../tests/servers/scripted.mjs";
import { setAnthropicBaseUrlForTests } from "../anthropic";

/**
 * The scripted loopback server of a test file, started before its tests with the Claude library
 * pointed at it, and closed after them. What it returns stands for the server while they run.
 */
export function useClaudeServer(): ScriptedServer {
  let started: ScriptedServer | undefined;
  beforeAll(async () => {
    started = await startScriptedServer();
    setAnthropicBaseUrlForTests(started.url);
  });
  afterAll(async () => {
    setAnthropicBaseUrlForTests(null);
    await started?.close();
  });
  const server = () => {
    if (!started) throw new Error("the scripted server is used before the file's tests start");
    return started;
  };
  return {
    get url() { return server().url; },
    get requests() { return server().requests; },
    get preflights() { return server().preflights; },
    enqueue: (...scripts) => server().enqueue(...scripts),
    reset: () => server().reset(),
    close: () => server().close(),
  };
}
