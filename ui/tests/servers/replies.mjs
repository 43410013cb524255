// Response bodies in the shapes of the four API styles, for the scripted server's queue.

/** One server-sent event per payload; a payload that is not a text is written as JSON. */
export function sseEvents(payloads, { eventNames } = {}) {
  return payloads.map((payload, i) => {
    const data = typeof payload === "string" ? payload : JSON.stringify(payload);
    const name = eventNames?.[i];
    return `${name ? `event: ${name}\n` : ""}data: ${data}\n\n`;
  });
}

// OpenAI-compatible chat completions.
export function chatDeltaStream(texts) {
  return {
    chunks: [
      ...sseEvents([{ choices: [{ index: 0, delta: { role: "assistant", content: "" } }] }]),
      ...sseEvents(texts.map((content) => ({ choices: [{ index: 0, delta: { content } }] }))),
      "data: [DONE]\n\n",
    ],
  };
}

export function chatCompletion(content, status = 200) {
  return { status, body: { id: "chatcmpl-1", object: "chat.completion", choices: [{ index: 0, message: { role: "assistant", content } }] } };
}

// OpenAI responses.
export function responsesDeltaStream(texts) {
  const whole = texts.join("");
  return {
    chunks: sseEvents(
      [
        { type: "response.created", response: { id: "resp_1", status: "in_progress" } },
        ...texts.map((delta) => ({ type: "response.output_text.delta", delta })),
        { type: "response.output_text.done", text: whole },
        {
          type: "response.completed",
          response: { id: "resp_1", status: "completed", output: [{ type: "message", content: [{ type: "output_text", text: whole }] }] },
        },
      ],
      { eventNames: ["response.created", ...texts.map(() => "response.output_text.delta"), "response.output_text.done", "response.completed"] },
    ),
  };
}

export function responsesReply(text) {
  return { status: 200, body: { id: "resp_1", output: [{ type: "message", content: [{ type: "output_text", text }] }] } };
}

export function failure(status, body) {
  return { status, body };
}

// Anthropic Messages.
export function anthropicStream(texts, { toolJson = [] } = {}) {
  const events = [
    ["message_start", { type: "message_start", message: { id: "msg_1", type: "message", role: "assistant", content: [], model: "m", stop_reason: null, usage: { input_tokens: 1, output_tokens: 0 } } }],
    ["content_block_start", { type: "content_block_start", index: 0, content_block: { type: "text", text: "" } }],
    ...texts.map((text) => ["content_block_delta", { type: "content_block_delta", index: 0, delta: { type: "text_delta", text } }]),
    ["content_block_stop", { type: "content_block_stop", index: 0 }],
  ];
  if (toolJson.length > 0) {
    events.push(["content_block_start", { type: "content_block_start", index: 1, content_block: { type: "tool_use", id: "tu_1", name: "t", input: {} } }]);
    for (const partial_json of toolJson) {
      events.push(["content_block_delta", { type: "content_block_delta", index: 1, delta: { type: "input_json_delta", partial_json } }]);
    }
    events.push(["content_block_stop", { type: "content_block_stop", index: 1 }]);
  }
  events.push(["message_delta", { type: "message_delta", delta: { stop_reason: "end_turn" }, usage: { output_tokens: 3 } }]);
  events.push(["message_stop", { type: "message_stop" }]);
  return { chunks: sseEvents(events.map(([, data]) => data), { eventNames: events.map(([name]) => name) }) };
}

export function anthropicMessage(content) {
  return {
    status: 200,
    body: { id: "msg_1", type: "message", role: "assistant", model: "m", content, stop_reason: "end_turn", usage: { input_tokens: 1, output_tokens: 1 } },
  };
}

// Gemini generate-content. The last piece of a whole stream names why the reply finished.
function geminiChunk(text, finishReason) {
  return { candidates: [{ content: { role: "model", parts: [{ text }] }, ...(finishReason ? { finishReason } : {}) }] };
}

export function geminiStream(texts, { unterminatedTail, finished = true } = {}) {
  const chunks = texts.map(
    (text, i) => `data: ${JSON.stringify(geminiChunk(text, finished && i === texts.length - 1 ? "STOP" : undefined))}\r\n\r\n`,
  );
  if (unterminatedTail !== undefined) chunks.push(`data: ${JSON.stringify(geminiChunk(unterminatedTail))}`);
  return { chunks };
}

export function geminiReply(texts) {
  return { status: 200, body: { candidates: [{ content: { role: "model", parts: texts.map((text) => ({ text })) } }] } };
}
