// Host events (the window's close request, updater progress) arrive over one
// server-sent-event stream, read with fetch so the secret stays in a header.

import { invoke, launchToken } from './invoke';

type Handler = (payload: unknown) => void;

const handlers = new Map<number, Handler>();
const channels = new Map<number, Handler>();
let nextHandler = 1;
let stream: Promise<void> | null = null;

function openStream(): Promise<void> {
  if (stream) return stream;
  stream = new Promise<void>((resolve, reject) => {
    const secret = launchToken();
    if (!secret) {
      reject('no launch secret');
      return;
    }
    fetch('/events', { headers: { 'X-Korva-Token': secret } })
      .then(async (response) => {
        if (!response.ok || !response.body) throw new Error(`event stream refused (${response.status})`);
        const reader = response.body.getReader();
        const decoder = new TextDecoder();
        let buffer = '';
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          buffer += decoder.decode(value, { stream: true });
          let end: number;
          while ((end = buffer.indexOf('\n\n')) >= 0) {
            const frame = buffer.slice(0, end);
            buffer = buffer.slice(end + 2);
            if (frame.startsWith('event: ready')) resolve();
            const data = frame.split('\n').find((l) => l.startsWith('data: '));
            if (!data || frame.startsWith('event:')) continue;
            const message = JSON.parse(data.slice(6)) as { handler?: number; channel?: number; payload: unknown };
            if (message.channel !== undefined) channels.get(message.channel)?.(message.payload);
            else if (message.handler !== undefined) handlers.get(message.handler)?.(message.payload);
          }
        }
        stream = null;
      })
      .catch((error) => {
        stream = null;
        reject(error);
      });
  });
  return stream;
}

// Listens for a host event; returns the function that stops listening.
export async function listen(event: string, handler: Handler): Promise<() => Promise<void>> {
  await openStream();
  const id = nextHandler++;
  handlers.set(id, handler);
  const eventId = await invoke<number>('plugin:event|listen', {
    event,
    target: { kind: 'Window', label: 'main' },
    handler: id,
  });
  return async () => {
    handlers.delete(id);
    await invoke('plugin:event|unlisten', { event, eventId });
  };
}

// A channel for one long-running call (update download, import progress):
// pass `id` with the call; every message the core sends on it reaches
// `onMessage` until `close` is called.
export async function createChannel(onMessage: Handler): Promise<{ id: number; close: () => void }> {
  await openStream();
  const id = nextHandler++;
  channels.set(id, onMessage);
  return { id, close: () => channels.delete(id) };
}
