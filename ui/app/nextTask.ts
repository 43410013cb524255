// A long piece of page work split in two: what comes after the await runs in a task of its own,
// so the calls and events that every window of the web process has queued meanwhile are served
// between the two halves instead of after both.

/** Resolves in a new task, after the tasks already queued. */
export function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}
