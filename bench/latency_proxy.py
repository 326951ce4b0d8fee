#!/usr/bin/env python3
"""A loopback TCP proxy that delays every chunk by the same one-way time in each direction.

Each chunk received at time t is written on at t + delay, whatever else is under way, so that
requests sent back to back overlap on the way as they do on a real link with that latency
(a reply delay inside the server cannot show this: it holds back the next reply as well). Chunks
keep their order within a direction; the end of a stream is passed on after its last chunk.
Both sockets of a relayed connection have TCP_NODELAY set.

From Python:  with LatencyProxy(target_port, round_trip_ms) as proxy: ... proxy.port
From a shell: bench/latency_proxy.py TARGET_PORT ROUND_TRIP_MS   (prints the port listened on,
              then relays until interrupted)
"""
import asyncio
import socket
import sys
import threading

_END = None  # queued after the last chunk of a direction


class LatencyProxy:
    """Listens on 127.0.0.1 (a free port) and relays each connection to 127.0.0.1:target_port,
    delaying every chunk in each direction by half the round trip. Runs on a thread of its own
    between __enter__ and __exit__."""

    def __init__(self, target_port, round_trip_ms):
        self.target_port = target_port
        self.one_way = round_trip_ms / 2000.0
        self.port = None
        self._loop = None
        self._thread = None
        self._ready = threading.Event()
        self._stopped = None

    def __enter__(self):
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        self._ready.wait()
        return self

    def __exit__(self, *exc):
        self._loop.call_soon_threadsafe(self._stopped.set)
        self._thread.join(timeout=10)

    def _run(self):
        self._loop = asyncio.new_event_loop()
        self._loop.run_until_complete(self._main())
        self._loop.close()

    async def _main(self):
        self._stopped = asyncio.Event()
        server = await asyncio.start_server(self._relay, "127.0.0.1", 0)
        self.port = server.sockets[0].getsockname()[1]
        self._ready.set()
        await self._stopped.wait()
        server.close()
        # Connections whose ends are still on the way get a round trip to finish, then are cut.
        relays = [task for task in asyncio.all_tasks() if task is not asyncio.current_task()]
        if relays:
            await asyncio.wait(relays, timeout=4 * self.one_way + 1)
        for task in relays:
            task.cancel()
        await asyncio.gather(*relays, return_exceptions=True)
        await server.wait_closed()

    async def _relay(self, client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1",
                                                                         self.target_port)
        except OSError:
            client_writer.close()
            return
        for writer in (client_writer, server_writer):
            writer.get_extra_info("socket").setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            await asyncio.gather(self._direction(client_reader, server_writer),
                                 self._direction(server_reader, client_writer),
                                 return_exceptions=True)
        except asyncio.CancelledError:
            pass  # the proxy stops; ends as a finished relay would
        finally:
            for writer in (client_writer, server_writer):
                writer.close()

    async def _direction(self, reader, writer):
        """Reads chunks as they come and writes each one delay after it came, in order."""
        queue = asyncio.Queue()
        forward = asyncio.ensure_future(self._forward(queue, writer))
        loop = asyncio.get_running_loop()
        try:
            while True:
                try:
                    chunk = await reader.read(65536)
                except OSError:
                    chunk = b""
                queue.put_nowait((loop.time() + self.one_way, chunk or _END))
                if not chunk:
                    break
            await forward
        finally:
            forward.cancel()

    async def _forward(self, queue, writer):
        loop = asyncio.get_running_loop()
        while True:
            due, chunk = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if chunk is _END:
                if writer.can_write_eof():
                    writer.write_eof()
                return
            writer.write(chunk)
            await writer.drain()


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: latency_proxy.py TARGET_PORT ROUND_TRIP_MS")
    with LatencyProxy(int(sys.argv[1]), float(sys.argv[2])) as proxy:
        print(proxy.port, flush=True)
        try:
            threading.Event().wait()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main()
